/*
 * Tests for TSysOption, which loads, saves and checks settings kept in an INI file under the
 * SysOption and DoorlockOption sections. Each test builds an object for a path and calls Load
 * before reading any field. The tests cover defaults, value parsing, tolerance of damaged files,
 * keeping lines the object does not own, storing the password as a salted hash, and upgrading a
 * plain-text password once it has been checked.
 */
#include <gtest/gtest.h>

#include "config/IniFile.h"
#include "config/SysOptionUnit.h"
#include "support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {
TSysOption Loaded(const std::filesystem::path& path) {
  TSysOption o(path);
  o.Load();
  return o;
}
}  // namespace

// Loading a missing file leaves the built-in defaults and must not create the file; the default
// password compares exactly, so case and leading spaces matter.
TEST(SysOption, DefaultsWithoutAFileAndNoFileCreated) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  TSysOption o = Loaded(path);
  EXPECT_EQ(o.DoorlockPortNo, 8886);
  EXPECT_EQ(o.HandPortNo, 8886);
  EXPECT_EQ(o.PolicePortNo, 8885);
  EXPECT_EQ(o.MemberPortNo, 8883);
  EXPECT_EQ(o.ScanPortNo, 8881);
  EXPECT_TRUE(o.WriteLog);
  EXPECT_EQ(o.DelayMinutes, 0);
  EXPECT_EQ(o.DelayMinutes2, 0);
  EXPECT_FALSE(o.UseNativeDoorlockDb);
  EXPECT_FALSE(o.SaveDoorlockRecord);
  EXPECT_FALSE(o.AutoReadDoorCard);
  EXPECT_EQ(o.PmsServer, "127.0.0.1");
  EXPECT_EQ(o.PmsServerPort, 9873);
  EXPECT_EQ(o.Password, "mivrek");
  EXPECT_TRUE(o.PasswordMatches("mivrek"));
  EXPECT_FALSE(o.PasswordMatches("Mivrek"));
  EXPECT_FALSE(o.PasswordMatches(" mivrek"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Section and key names match case-insensitively; integers accept negatives and the 0x and $ hex
// prefixes, so 0x22B8 and $22B8 both give 8888, while non-numeric text keeps the default. Booleans
// are read as numbers: 0 is false and any other number, such as 2, is true, while words like yes,
// True or False leave the default.
TEST(SysOption, ValueForms) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  struct Case {
    const char* sys;
    const char* door;
    int port;
    bool writeLog;
    bool native;
  } cases[] = {
      {"DoorlockPortNo=abc", "", 8886, true, false},
      {"DoorlockPortNo=0x22B8\nWriteLog=0", "UseNativeDoorlockDb=1", 8888, false, true},
      {"DoorlockPortNo=$22B8\nWriteLog=2", "UseNativeDoorlockDb=yes", 8888, true, false},
      {"doorlockportno=-1\nWriteLog=False", "usenativedoorlockdb=True", -1, true, false},
  };
  for (const auto& c : cases) {
    WriteFile(path, std::string("[sysoption]\n") + c.sys + "\n[DOORLOCKOPTION]\n" + c.door + "\n");
    TSysOption o = Loaded(path);
    EXPECT_EQ(o.DoorlockPortNo, c.port) << c.sys;
    EXPECT_EQ(o.WriteLog, c.writeLog) << c.sys;
    EXPECT_EQ(o.UseNativeDoorlockDb, c.native) << c.door;
  }
}

TEST(SysOption, DamagedFilesGiveDefaults) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  // The explicit length of 18 keeps the embedded null bytes; an empty file, binary garbage and a
  // last line with no newline must all load and keep the defaults for keys they do not set.
  for (std::string content : {std::string(), std::string("\0\xFF\x01[Sys\0Option]\n=\n", 18),
                              std::string("[SysOption]\nDoorlockPortNo=88")}) {
    WriteFile(path, content);
    TSysOption o = Loaded(path);
    EXPECT_EQ(o.PolicePortNo, 8885);
    EXPECT_TRUE(o.WriteLog);
  }
}

// Save rewrites only its own keys: comments and foreign keys keep their CRLF lines, each listed
// option is written to its section, and the password appears only as an argon2id hash.
TEST(SysOption, SaveWritesAllKeysHashedAndKeepsForeignLines) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  WriteFile(path,
            "; site notes\r\n"
            "[SysOption]\r\nPolicePortNo=9001\r\n"
            "[DoorlockOption]\r\nPortName=COM3\r\nLockTypeName=MF1\r\nSectorNo=0x1F\r\nCustom=keep me\r\n");
  TSysOption o = Loaded(path);
  o.SetPassword("secret");
  o.Save();
  std::string text = ReadFile(path);
  for (const char* kept : {"; site notes\r\n", "PortName=COM3\r\n", "LockTypeName=MF1\r\n",
                           "SectorNo=0x1F\r\n", "Custom=keep me\r\n"}) {
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
  }
  EXPECT_EQ(text.find("secret"), std::string::npos);
  TIniFile ini(path);
  for (const char* key : {"Password", "DoorlockPortNo", "HandPortNo", "PolicePortNo", "MemberPortNo",
                          "ScanPortNo", "WriteLog"}) {
    EXPECT_TRUE(ini.ReadValue("SysOption", key)) << key;
  }
  for (const char* key : {"DelayMinutes", "DelayMinutes2", "UseNativeDoorlockDb", "SaveDoorlockRecord",
                          "AutoReadDoorCard", "PmsServer", "PmsServerPort"}) {
    EXPECT_TRUE(ini.ReadValue("DoorlockOption", key)) << key;
  }
  EXPECT_EQ(ini.ReadString("SysOption", "PolicePortNo", ""), "9001");
  EXPECT_EQ(ini.ReadString("SysOption", "WriteLog", ""), "1");
  EXPECT_TRUE(ini.ReadString("SysOption", "Password", "").starts_with("$argon2id$"));

  // Reloading proves that the stored hash, not the default, is now in force.
  TSysOption reloaded = Loaded(path);
  EXPECT_TRUE(reloaded.PasswordMatches("secret"));
  EXPECT_FALSE(reloaded.PasswordMatches("mivrek"));
}

// The hash is salted, so saving the same password twice stores different strings, yet each one
// accepts that password and rejects a change of case.
TEST(SysOption, TwoSavesOfOnePasswordDiffer) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  TSysOption o = Loaded(path);
  o.SetPassword("same");
  o.Save();
  std::string first = TIniFile(path).ReadString("SysOption", "Password", "");
  o.SetPassword("same");
  o.Save();
  std::string second = TIniFile(path).ReadString("SysOption", "Password", "");
  EXPECT_NE(first, second);
  for (const std::string& stored : {first, second}) {
    o.Password = stored;
    EXPECT_TRUE(o.PasswordMatches("same"));
    EXPECT_FALSE(o.PasswordMatches("Same"));
  }
}

// Quotes around a plain-text value are stripped and the comparison is case-sensitive; only a
// successful check rewrites the file, replacing the plain text with a hash and leaving other
// sections intact.
TEST(SysOption, PlainTextPasswordIsUpgradedAfterItsFirstSuccessfulCheck) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  WriteFile(path, "[SysOption]\r\nPassword=\"Hand Set\"\r\n[Keep]\r\nA=1\r\n");
  TSysOption o = Loaded(path);
  EXPECT_FALSE(o.PasswordMatches("hand set"));
  EXPECT_NE(ReadFile(path).find("Hand Set"), std::string::npos);  // a failed check changes nothing
  EXPECT_TRUE(o.PasswordMatches("Hand Set"));
  std::string text = ReadFile(path);
  EXPECT_EQ(text.find("Hand Set"), std::string::npos);
  EXPECT_NE(text.find("[Keep]\r\nA=1\r\n"), std::string::npos);
  EXPECT_TRUE(TSysOption::IsHashed(o.Password));
  EXPECT_TRUE(Loaded(path).PasswordMatches("Hand Set"));
}

// Matching the built-in default must leave the file byte for byte unchanged, so no Password key is
// added.
TEST(SysOption, DefaultPasswordIsNeverWrittenByACheck) {
  testsupport::TempDir dir;
  auto path = dir / "Option.ini";
  WriteFile(path, "[SysOption]\r\nDoorlockPortNo=1\r\n");
  TSysOption o = Loaded(path);
  EXPECT_TRUE(o.PasswordMatches("mivrek"));
  EXPECT_EQ(ReadFile(path), "[SysOption]\r\nDoorlockPortNo=1\r\n");
}

// The write failure reaches the caller as std::runtime_error naming the path, and the new password
// stays in force in memory.
TEST(SysOption, FailedSaveRaisesTheWriteError) {
  testsupport::TempDir dir;
  auto path = testsupport::UnwritablePath(dir, "Option.ini");
  TSysOption o = Loaded(path);
  o.SetPassword("x");
  try {
    o.Save();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string());
  }
  EXPECT_TRUE(o.PasswordMatches("x"));  // in force in memory all the same
}
