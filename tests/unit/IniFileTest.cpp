/*
 * Checks ParseIniInteger and TIniFile against files written in a fresh temporary directory. Reads
 * match sections and keys regardless of case and use only the first section of a name. They also
 * trim spaces, drop a pair of enclosing quotes, cut values at 2047 characters and return the
 * default for anything absent. Writes change or add one line, keep every other byte and the file's
 * own line ends, and convert text to the file's code page. On failure they throw a runtime_error
 * naming the path and leave the file as it was.
 */
#include <gtest/gtest.h>

#include "config/IniFile.h"
#include "support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

// Decimal, 0x or 0X, and $ hex are accepted. Hex keeps 32 bits, so $FFFFFFFF is -1 while
// $100000000 fails. Decimal beyond the int32 range, empty text, a bare 0x, fractions and trailing
// letters all give nullopt.
TEST(IniInteger, Forms) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"8888", 8888},      {"-1", -1},         {"0x22B8", 8888}, {"0X22b8", 8888},
      {"$22B8", 8888},     {"$FFFFFFFF", -1},  {"", std::nullopt}, {"abc", std::nullopt},
      {"12a", std::nullopt}, {"0x", std::nullopt}, {"True", std::nullopt},
      {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"-2147483648", INT32_MIN},
      {"1.5", std::nullopt}, {"$100000000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << c.text;
}

// A key before the first section belongs to none, and a lone opening quote is kept. Empty= gives
// an empty string rather than the default, and lines starting with a semicolon are skipped.
TEST(IniFile, ReadsWithPrivateProfileRules) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  WriteFile(path,
            "; comment\r\n"
            "top=ignored\r\n"
            "[sysoption]\r\n"
            "  DOORLOCKPORTNO =  8887  \r\n"
            "Quoted=\"  spaced  \"\r\n"
            "OneQuote=\"x\r\n"
            "Empty=\r\n"
            "Name=\xB7\xA2\xBF\xA8\r\n"
            ";Commented=1\r\n"
            "[Other]\r\n"
            "DoorlockPortNo=1\r\n"
            "[SysOption]\r\n"
            "Later=2\r\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("SysOption", "DoorlockPortNo", 0), 8887);
  EXPECT_EQ(ini.ReadString("SysOption", "Quoted", "d"), "  spaced  ");
  EXPECT_EQ(ini.ReadString("SysOption", "OneQuote", "d"), "\"x");
  EXPECT_EQ(ini.ReadString("SysOption", "Empty", "d"), "");
  EXPECT_EQ(ini.ReadString("SysOption", "Name", "d"), "发卡");
  EXPECT_EQ(ini.ReadString("SysOption", "Commented", "d"), "d");
  EXPECT_EQ(ini.ReadString("SysOption", "top", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("SysOption", "Later", 7), 7);  // only the first section of a name
  EXPECT_EQ(ini.ReadInteger("Missing", "DoorlockPortNo", 5), 5);
  EXPECT_EQ(TIniFile(dir / "none.ini").ReadString("A", "B", "d"), "d");
}

TEST(IniFile, ValuesAreCutAt2047Characters) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  WriteFile(path, "[S]\nLong=" + std::string(3000, 'a') + "\n");
  EXPECT_EQ(TIniFile(path).ReadString("S", "Long", "").size(), 2047u);
}

// The existing key, found regardless of case, is rewritten as DelayMinutes=10 with the caller's
// spelling and no spaces. The new SectorNo goes after the section's last non-blank line, and the
// unknown section is appended at the end.
TEST(IniFile, WriteChangesOneKeyAndKeepsEveryOtherByte) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  const std::string before =
      "; written by hand\r\n"
      "[DoorlockOption]\r\n"
      "PortName=COM3\r\n"
      "delayminutes = 5   \r\n"
      "weird line without equals\r\n"
      "\r\n"
      "[Extra]\r\n"
      "X=\xB7\xA2\r\n";
  WriteFile(path, before);
  TIniFile ini(path);
  ini.WriteInteger("DOORLOCKOPTION", "DelayMinutes", 10);
  ini.WriteString("DoorlockOption", "SectorNo", "3");
  ini.WriteString("SysOption", "Password", "p");
  EXPECT_EQ(ReadFile(path),
            "; written by hand\r\n"
            "[DoorlockOption]\r\n"
            "PortName=COM3\r\n"
            "DelayMinutes=10\r\n"
            "weird line without equals\r\n"
            "SectorNo=3\r\n"
            "\r\n"
            "[Extra]\r\n"
            "X=\xB7\xA2\r\n"
            "[SysOption]\r\n"
            "Password=p\r\n");
}

// A new file gets CRLF line ends. A file with LF ends gets LF lines, and its missing final line
// end is added before the new key.
TEST(IniFile, WriteCreatesTheFileAndFollowsItsLineEnds) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  TIniFile(path).WriteString("SysOption", "Password", "密码");
  EXPECT_EQ(ReadFile(path), "[SysOption]\r\nPassword=\xC3\xDC\xC2\xEB\r\n");

  auto unix = dir / "unix.ini";
  WriteFile(unix, "[A]\nB=1");  // no line end at the end
  TIniFile(unix).WriteString("A", "C", "2");
  EXPECT_EQ(ReadFile(unix), "[A]\nB=1\nC=2\n");
}

TEST(IniFile, FailedWriteNamesThePathAndLeavesTheFile) {
  testsupport::TempDir dir;
  auto path = testsupport::UnwritablePath(dir, "Option.ini");
  try {
    TIniFile(path).WriteString("S", "K", "V");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string());
  }

  // A read-only folder, for a user to whom permissions apply.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  // The temporary directory has just been opened to others for search so the unprivileged run can
  // reach ro. Others may read and enter ro but not write to it, and may only read its file.
  auto ro = dir / "ro";
  std::filesystem::create_directory(ro);
  WriteFile(ro / "Option.ini", "[S]\r\nK=old\r\n");
  std::filesystem::permissions(ro, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                       std::filesystem::perms::others_exec);
  std::filesystem::permissions(ro / "Option.ini", std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  // Returns true only if the write threw and the file still holds its old text.
  EXPECT_TRUE(testsupport::RunUnprivileged([&] {
    try {
      TIniFile(ro / "Option.ini").WriteString("S", "K", "new");
      return false;
    } catch (const std::runtime_error&) {
      return ReadFile(ro / "Option.ini") == "[S]\r\nK=old\r\n";
    }
  }));
}
