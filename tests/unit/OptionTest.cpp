// The lock options in Option.ini: defaults, how the keys read, the port and
// chip numbers, and a save that leaves the rest of the file alone.
#include <gtest/gtest.h>

#include <stdexcept>

#include "doorlock/OptionUnit.h"
#include "support/TestSupport.h"

namespace {

struct LockOptions : ::testing::Test {
  testsupport::TempDir dir;
  TOption option{dir / "Option.ini"};

  // Replaces Option.ini with the given text and reloads it.
  void LoadFrom(const std::string& content) {
    testsupport::WriteFile(option.FileName, content);
    option.Load();
  }
};

TEST_F(LockOptions, MissingKeysGiveComOneIcAndSectorZero) {
  const char* files[] = {
      nullptr,  // no file at all
      "[SysOption]\r\nWriteLog=1\r\n",
      "[DoorlockOption]\r\nDelayMinutes=5\r\n",
      "[DoorlockOption]\r\nSectorNo=\r\n",
  };
  for (const char* content : files) {
    SCOPED_TRACE(content ? content : "(no file)");
    // Values are set to something else first, so each case proves that Load resets them rather
    // than keeping the old ones.
    option.SetPortName("x");
    option.SetLockTypeName("x");
    option.SetSectorNo(9);
    std::filesystem::remove(option.FileName);
    if (content) testsupport::WriteFile(option.FileName, content);
    option.Load();
    // The defaults COM1, IC and sector 0 give port number 1 and chip type 1.
    EXPECT_EQ(option.PortName(), "COM1");
    EXPECT_EQ(option.LockTypeName(), "IC");
    EXPECT_EQ(option.SectorNo(), 0);
    EXPECT_EQ(option.GetPortNo(), 1);
    EXPECT_EQ(option.GetLockType(), 1);
  }
}

TEST_F(LockOptions, KeysReadAsWindowsReadsThem) {
  LoadFrom(
      "[doorlockOPTION]\r\n"
      "  portname = \"COM4\"  \r\n"
      "LOCKTYPENAME=T5557\r\n"
      "sectorno=0x1F\r\n"
      "[DoorlockOption]\r\n"
      "PortName=COM6\r\n");  // a second section of the name does not count
  // Section and key names match in any case, spaces around keys and values are trimmed, and
  // surrounding quotes are dropped.
  EXPECT_EQ(option.PortName(), "COM4");
  EXPECT_EQ(option.GetPortNo(), 4);
  EXPECT_EQ(option.LockTypeName(), "T5557");
  EXPECT_EQ(option.GetLockType(), 0);
  EXPECT_EQ(option.SectorNo(), 31);
}

TEST_F(LockOptions, SectorIsDecimalOrHexadecimalAndAnythingElseZero) {
  struct Case {
    const char* text;
    int32_t sector;
  } cases[] = {
      {"12", 12}, {"0x1F", 31}, {"0X1f", 31}, {"$10", 16},        {"-2", -2},
      {"1F", 0},  {"abc", 0},   {"3.5", 0},   {"99999999999", 0}, {"0x", 0},
  };
  // Decimal, 0x or $ hexadecimal, with a sign allowed; trailing letters, a fraction, a value past
  // 32 bits or a bare 0x all give 0.
  for (const Case& c : cases) {
    LoadFrom(std::string("[DoorlockOption]\r\nSectorNo=") + c.text + "\r\n");
    EXPECT_EQ(option.SectorNo(), c.sector) << c.text;
  }
}

TEST_F(LockOptions, PortNumberOnlyForExactComOneToSeven) {
  struct Case {
    const char* name;
    int number;
  } cases[] = {
      {"COM1", 1}, {"COM2", 2},  {"COM3", 3},  {"COM4", 4},       {"COM5", 5}, {"COM6", 6},
      {"COM7", 7}, {"com3", 0},  {"Com3", 0},  {"COM8", 0},       {"COM0", 0}, {"COM10", 0},
      {"", 0},     {" COM1", 0}, {"COM1 ", 0}, {"/dev/ttyS0", 0},
  };
  // Only the exact upper-case names COM1 to COM7 give a number; other cases, padding, COM8 and
  // other device names give 0.
  for (const Case& c : cases) {
    option.SetPortName(c.name);
    EXPECT_EQ(option.GetPortNo(), c.number) << c.name;
  }
  // Written by hand in lower case, the name stays as written and has no number.
  LoadFrom("[DoorlockOption]\r\nPortName=com3\r\n");
  EXPECT_EQ(option.PortName(), "com3");
  EXPECT_EQ(option.GetPortNo(), 0);
}

TEST_F(LockOptions, ChipTypeZeroOnlyForT5557) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {
      {"T5557", 0}, {"MF1", 1}, {"IC", 1}, {"", 1}, {"t5557", 1}, {"mf1", 1}, {"T5557 ", 1},
  };
  // Chip type is 0 only for the exact name T5557; anything else, the empty name included, gives 1.
  for (const Case& c : cases) {
    option.SetLockTypeName(c.name);
    EXPECT_EQ(option.GetLockType(), c.type) << c.name;
  }
}

TEST_F(LockOptions, SaveWritesItsThreeKeysAndKeepsEverythingElse) {
  LoadFrom(
      "; site settings\r\n"
      "[SysOption]\r\n"
      "WriteLog=0\r\n"
      "\r\n"
      "[DoorlockOption]\r\n"
      "DelayMinutes=5\r\n"
      "SectorNo=0x1F\r\n"
      "PmsServer=10.0.0.1\r\n"
      "\r\n"
      "[Other]\r\n"
      "PortName=keep\r\n");
  option.SetPortName("COM2");
  option.SetLockTypeName("");  // nothing selected in the dialog
  // Save rewrites its keys in place when present and appends missing ones after the section's last
  // key, before its blank line. The sector is written in decimal, so 0x1F becomes 31, and other
  // keys, comments and the same names in other sections stay as they were.
  option.Save();
  EXPECT_EQ(testsupport::ReadFile(option.FileName),
            "; site settings\r\n"
            "[SysOption]\r\n"
            "WriteLog=0\r\n"
            "\r\n"
            "[DoorlockOption]\r\n"
            "DelayMinutes=5\r\n"
            "SectorNo=31\r\n"
            "PmsServer=10.0.0.1\r\n"
            "PortName=COM2\r\n"
            "LockTypeName=\r\n"
            "\r\n"
            "[Other]\r\n"
            "PortName=keep\r\n");

  TOption reloaded(option.FileName);
  reloaded.Load();
  EXPECT_EQ(reloaded.PortName(), "COM2");
  EXPECT_EQ(reloaded.LockTypeName(), "");
  EXPECT_EQ(reloaded.SectorNo(), 31);
}

TEST_F(LockOptions, SaveCreatesTheFileInGbk) {
  option.SetLockTypeName("卡");
  option.SetSectorNo(-7);
  // A missing file is created with the section and the three keys in order; the chip name is
  // stored as GBK bytes and reads back as the same text.
  option.Save();
  EXPECT_EQ(testsupport::ReadFile(option.FileName),
            "[DoorlockOption]\r\nPortName=COM1\r\nLockTypeName=\xBF\xA8\r\nSectorNo=-7\r\n");
  TOption reloaded(option.FileName);
  reloaded.Load();
  EXPECT_EQ(reloaded.LockTypeName(), "卡");
  EXPECT_EQ(reloaded.SectorNo(), -7);
}

TEST_F(LockOptions, SaveRaisesTheWriteErrorNamingTheFile) {
  TOption unwritable(testsupport::UnwritablePath(dir, "Option.ini"));
  unwritable.SetPortName("COM3");
  try {
    // Save throws runtime_error naming the file and leaves the values in memory unchanged.
    unwritable.Save();
    FAIL() << "saved to an unwritable place";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + unwritable.FileName.string());
  }
  EXPECT_EQ(unwritable.PortName(), "COM3");
}

}  // namespace
