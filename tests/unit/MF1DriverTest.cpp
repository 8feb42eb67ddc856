// The MF1 driver against the real encoder stand-in (libMF1_Ostrel2009.so
// beside the test program): what it passes, what it logs, what it answers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "doorlock/OptionUnit.h"
#include "doorlock/OstrelMF1_2009DoorlockUnit.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

using platform::EncodeDateTime;
using platform::TDateTime;

// Splits text at each eol and keeps only pieces followed by one; anything after the last eol is
// dropped, which suits files whose every line is terminated.
std::vector<std::string> Lines(const std::string& text, std::string_view eol) {
  std::vector<std::string> lines;
  size_t pos = 0, end;
  while ((end = text.find(eol, pos)) != std::string::npos) {
    lines.push_back(text.substr(pos, end - pos));
    pos = end + eol.size();
  }
  return lines;
}

struct MF1Driver : ::testing::Test {
  testsupport::TempDir dir;
  std::unique_ptr<TOption> options;
  std::unique_ptr<TLogFile> log;
  std::unique_ptr<TOstrelMF1_2009Doorlock> driver;
  TOption* savedLockOption = nullptr;
  TLogFile* savedLogFile = nullptr;
  TSysOption* savedSysOption = nullptr;

  // The driver reaches its options and log through the globals LockOption, LogFile and SysOption,
  // so SetUp saves them here and TearDown puts them back.
  void SetUp() override {
    savedLockOption = LockOption;
    savedLogFile = LogFile;
    savedSysOption = SysOption;
    SysOption = nullptr;  // log everything
    options = std::make_unique<TOption>(dir / "Option.ini");
    options->Load();
    LockOption = options.get();
    log = std::make_unique<TLogFile>(dir / "test.LOG");
    LogFile = log.get();
    // These variables point the loaded encoder library at a card file and a trace file in the
    // temporary folder; MF1SIM_FAIL and MF1SIM_DELAY_MS are cleared so settings from the
    // surrounding environment cannot leak in.
    setenv("MF1SIM_CARD", (dir / "card").c_str(), 1);
    setenv("MF1SIM_TRACE", (dir / "trace").c_str(), 1);
    unsetenv("MF1SIM_FAIL");
    unsetenv("MF1SIM_DELAY_MS");
    // The driver is made last, after the globals it reads are in place.
    driver = std::make_unique<TOstrelMF1_2009Doorlock>();
  }

  void TearDown() override {
    // The driver is destroyed before the globals are restored, while the options and log it was
    // given still exist.
    driver.reset();
    LockOption = savedLockOption;
    LogFile = savedLogFile;
    SysOption = savedSysOption;
    for (const char* name : {"MF1SIM_CARD", "MF1SIM_TRACE", "MF1SIM_FAIL", "MF1SIM_DELAY_MS"}) {
      unsetenv(name);
    }
  }

  // The log's entries, UTF-8, without their time stamps.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    for (const std::string& entry : Lines(testsupport::ReadFile(log->FileName), "\r\n")) {
      // Each entry starts with a 20-character stamp such as "2024-01-15 14:00:00 "; the rest is
      // GBK text, converted so it can be compared with UTF-8 literals.
      lines.push_back(platform::GbkToUtf8(entry.substr(20)));
    }
    return lines;
  }
  std::vector<std::string> TraceLines() {
    return Lines(testsupport::ReadFile(dir / "trace"), "\n");
  }
  void ClearRecords() {
    // Removing both files lets each case count only its own log entries and library calls.
    std::filesystem::remove(log->FileName);
    std::filesystem::remove(dir / "trace");
  }

  // Both callers pass one combined value as date and time.
  bool Issue(const std::string& building, const std::string& floor, const std::string& room,
             TDateTime checkIn, TDateTime checkOut, bool isCopy, int64_t& cardNo) {
    return driver->IssueCard("R1", building, floor, room, "Guest", checkIn, checkIn, checkOut,
                             checkOut, isCopy, cardNo);
  }
  bool IssueDefault(int64_t& cardNo) {
    return Issue("00", "01", "01", EncodeDateTime({2024, 1, 15, 14, 0, 0, 0}),
                 EncodeDateTime({2024, 1, 17, 12, 30, 0, 0}), false, cardNo);
  }
};

// --- writing -------------------------------------------------------------------------

TEST_F(MF1Driver, IssuePassesTheEncoderItsArgumentsAndReadsBackTheSameNumber) {
  // Each row sets port, chip type and sector, issues a card and expects one library call and the
  // card number read back. The number joins check-out month, day and hour with building, floor and
  // room: 17 January 12:30 in 00, 01, 01 gives 011712000101, read as 11712000101.
  struct Case {
    const char* port;
    const char* lockType;
    int32_t sector;
    bool isCopy;
    const char *building, *floor, *room;
    platform::DateTimeParts checkIn, checkOut;
    const char* call;
    int64_t cardNo;
  } cases[] = {
      {"COM1",
       "IC",
       0,
       false,
       "00",
       "01",
       "01",
       {2024, 1, 15, 14, 0, 0, 0},
       {2024, 1, 17, 12, 30, 0, 0},
       "WriteGuestCard(1,1,1,0,0,0,1,1,255,45306,50400,45308,45000,0)",
       11712000101},
      // A copy passes 0; the sector's low 8 bits reach the library.
      {"COM7",
       "T5557",
       260,
       true,
       "01",
       "02",
       "35",
       {2024, 12, 30, 23, 0, 0, 0},
       {2024, 12, 31, 8, 5, 0, 0},
       "WriteGuestCard(7,0,0,0,0,1,2,35,255,45656,82800,45657,29100,4)",
       123108010235},
      // Within half a second of midnight: 86400 of that very day, not carried.
      {"COM3",
       "MF1",
       -1,
       false,
       "02",
       "10",
       "08",
       {2024, 2, 29, 0, 0, 0, 400},
       {2024, 3, 1, 23, 59, 59, 600},
       "WriteGuestCard(3,1,1,0,0,2,10,8,255,45351,0,45352,86400,255)",
       30123021008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ClearRecords();
    options->SetPortName(c.port);
    options->SetLockTypeName(c.lockType);
    // The call shows port 1 to 7, chip type, day numbers and seconds since midnight (14:00 gives
    // 50400, 12:30 gives 45000) and the sector's low byte: 260 arrives as 4, -1 as 255.
    options->SetSectorNo(c.sector);

    int64_t issued = 0;
    ASSERT_TRUE(Issue(c.building, c.floor, c.room, EncodeDateTime(c.checkIn),
                      EncodeDateTime(c.checkOut), c.isCopy, issued));
    EXPECT_EQ(issued, c.cardNo);
    ASSERT_EQ(TraceLines().size(), 1u);
    // The trace line ends with =1, the value the library returned for the call.
    EXPECT_EQ(TraceLines()[0], std::string(c.call) + "=1");
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{"发卡成功,卡号为: CardNo = " + std::to_string(c.cardNo)});

    int64_t read = 0;
    ASSERT_TRUE(driver->ReadCard(read));
    EXPECT_EQ(read, c.cardNo);
    const std::string cardText = testsupport::ReadFile(dir / "card");
    // After a read, the raw card text appears as its own entry between the issue line and the read
    // line.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "发卡成功,卡号为: CardNo = " + std::to_string(c.cardNo), cardText,
                              "读卡成功,卡号为: CardNo = " + std::to_string(c.cardNo)}));
  }
}

// Building, floor and room must each be a plain decimal integer within 32 bits; whitespace, hex
// and 2147483648 are refused. The offending text is named in the one log line, cardNo stays 42,
// and no trace file appears, so the library was never called.
TEST_F(MF1Driver, RoomCodeThatIsNoDecimalIntegerFailsBeforeTheLibraryIsCalled) {
  struct Case {
    const char *building, *floor, *room, *message;
  } cases[] = {
      {"00", "01", "1A", "'1A' is not a valid integer value"},
      {"00", "01", "", "'' is not a valid integer value"},
      {"00", "01", "1 ", "'1 ' is not a valid integer value"},
      {"00", "01", " 1", "' 1' is not a valid integer value"},
      {"00", "01", "0x1", "'0x1' is not a valid integer value"},
      {"00", "01", "2147483648", "'2147483648' is not a valid integer value"},
      {"00", "F1", "01", "'F1' is not a valid integer value"},
      {"B", "01", "01", "'B' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ClearRecords();
    int64_t cardNo = 42;
    EXPECT_FALSE(Issue(c.building, c.floor, c.room, EncodeDateTime({2024, 1, 15, 14, 0, 0, 0}),
                       EncodeDateTime({2024, 1, 17, 12, 30, 0, 0}), false, cardNo));
    EXPECT_EQ(cardNo, 42);
    EXPECT_EQ(LogLines(), std::vector<std::string>{c.message});
    EXPECT_FALSE(std::filesystem::exists(dir / "trace"));
  }
}

// Room 000000000000001 parses as 1, yet joined with 011712, 00 and 01 it makes 25 digits, past
// int64; the library was given room 1, so reading the card back gives 11712000101.
TEST_F(MF1Driver, CardNumberBeyond64BitsFailsAlthoughTheCardIsWritten) {
  // Fifteen digits make an integer room code, but 25 digits of card number.
  int64_t cardNo = 42;
  EXPECT_FALSE(Issue("00", "01", "000000000000001", EncodeDateTime({2024, 1, 15, 14, 0, 0, 0}),
                     EncodeDateTime({2024, 1, 17, 12, 30, 0, 0}), false, cardNo));
  EXPECT_EQ(cardNo, 42);
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{"'0117120001000000000000001' is not a valid integer value"});
  EXPECT_EQ(TraceLines(), std::vector<std::string>{
                              "WriteGuestCard(1,1,1,0,0,0,1,1,255,45306,50400,45308,45000,0)=1"});
  // The encoder did write the card.
  EXPECT_TRUE(driver->ReadCard(cardNo));
  EXPECT_EQ(cardNo, 11712000101);
}

TEST_F(MF1Driver, EncoderFailureCodesAreLoggedAndReportedAsFailure) {
  int64_t cardNo = 0;
  // A first issue fills the card file; each failing case below must leave that content unchanged.
  ASSERT_TRUE(IssueDefault(cardNo));
  const std::string card = testsupport::ReadFile(dir / "card");
  struct Case {
    const char* fail;  // MF1SIM_FAIL, or null
    const char* port;
    const char* issueLine;
    const char* eraseLine;
  } cases[] = {
      {"-5", "COM1", "发卡失败-5", "注销失败-5"},
      {"0", "COM1", "发卡失败0", "注销失败0"},
      {nullptr, "com1", "发卡失败-1", "注销失败-1"},  // no port number: cannot be opened
  };
  // The library's result code, -5, 0 or -1 here, is appended to the failure text for issue and
  // erase alike, and both report failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.issueLine);
    ClearRecords();
    if (c.fail)
      setenv("MF1SIM_FAIL", c.fail, 1);
    else
      unsetenv("MF1SIM_FAIL");
    options->SetPortName(c.port);
    cardNo = 42;
    EXPECT_FALSE(IssueDefault(cardNo));
    EXPECT_EQ(cardNo, 42);
    EXPECT_FALSE(driver->EraseCard());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{c.issueLine, c.eraseLine}));
    EXPECT_EQ(testsupport::ReadFile(dir / "card"), card);
  }
}

// --- reading ------------------------------------------------------------------------

TEST_F(MF1Driver, ReadFailuresLogTheTextAndTheReason) {
  struct Case {
    std::string card;  // the card file's content; empty: no card file
    const char* fail;  // MF1SIM_FAIL, or null
    std::vector<std::string> log;
  } cases[] = {
      {"", nullptr, {"0", "读卡失败0"}},
      {"", "-1", {"-1", "读卡失败-1"}},
      {"", "-2", {"-2", "读卡失败-2"}},
      {"", "1", {"1", "读卡失败1"}},
      {"", "7", {"7", "List index out of bounds (7)"}},
      // The library answers the empty text: no items at all.
      {std::string("\0", 1), nullptr, {"", "List index out of bounds (7)"}},
      {"1,2,3", nullptr, {"1,2,3", "List index out of bounds (7)"}},
      {"1,9,00,01,01,2024-01-15 14:00:00,1,2024-13-17 12:30:00",
       nullptr,
       {"1,9,00,01,01,2024-01-15 14:00:00,1,2024-13-17 12:30:00",
        "'2024-13-17 12:30:00' is not a valid date and time"}},
      {"1,9,A1,01,01,2024-01-15 14:00:00,1,2024-01-17 12:30:00",
       nullptr,
       {"1,9,A1,01,01,2024-01-15 14:00:00,1,2024-01-17 12:30:00",
        "'011712A10101' is not a valid integer value"}},
      {"1,9,00,01,00000000000001,2024-01-15 14:00:00,1,2024-01-17 12:30:00",
       nullptr,
       {"1,9,00,01,00000000000001,2024-01-15 14:00:00,1,2024-01-17 12:30:00",
        "'011712000100000000000001' is not a valid integer value"}},
  };
  // The first line is the text the driver got back, the second the reason. Codes 0, -1, -2 and 1
  // end the read with the failure text; 7 does not, so the text is split and item 7, the check-out
  // date, is missing. In the A1 case, 2024-01-17 12:30 with A1, 01, 01 gives 011712A10101.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log.back());
    ClearRecords();
    // The card file is removed so that an empty case means no card at all.
    std::filesystem::remove(dir / "card");
    if (!c.card.empty()) testsupport::WriteFile(dir / "card", c.card);
    if (c.fail)
      setenv("MF1SIM_FAIL", c.fail, 1);
    else
      unsetenv("MF1SIM_FAIL");
    int64_t cardNo = 42;
    EXPECT_FALSE(driver->ReadCard(cardNo));
    EXPECT_EQ(cardNo, 42);
    EXPECT_EQ(LogLines(), c.log);
  }
}

TEST_F(MF1Driver, ReadTextIsConvertedFromGbkAndOnlyItsNumberItemsCount) {
  // Items 0, 1, 5, 6 and those after 7 may hold anything, Chinese in GBK too.
  testsupport::WriteFile(dir / "card",
                         "\xBF\xA8,x,00,01,01,\xB2\xE2,,2024-01-17 12:30:00,\xB2\xE2\xCA\xD4");
  int64_t cardNo = 0;
  // The whole text is logged after conversion from GBK, before the number is formed from items 2,
  // 3, 4 and 7.
  ASSERT_TRUE(driver->ReadCard(cardNo));
  EXPECT_EQ(cardNo, 11712000101);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"卡,x,00,01,01,测,,2024-01-17 12:30:00,测试",
                                                  "读卡成功,卡号为: CardNo = 11712000101"}));
}

// --- erasing ------------------------------------------------------------------------

TEST_F(MF1Driver, EraseThenReadFails) {
  int64_t cardNo = 0;
  ASSERT_TRUE(IssueDefault(cardNo));
  ClearRecords();
  options->SetSectorNo(3);
  // Both calls carry port 1, chip 1 and the newly set sector 3; the read after the erase fails and
  // leaves cardNo at the number from the issue.
  EXPECT_TRUE(driver->EraseCard());
  EXPECT_FALSE(driver->ReadCard(cardNo));
  EXPECT_EQ(cardNo, 11712000101);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"注销成功", "0", "读卡失败0"}));
  EXPECT_EQ(TraceLines(),
            (std::vector<std::string>{"ClearCardInfo(1,1,3)=1", "ReadCardInfo(1,1,3)=0"}));
}

// --- the library --------------------------------------------------------------------

TEST_F(MF1Driver, LibraryThatCannotBeLoadedFailsEachOperationWithOneLine) {
  // The C library has none of the encoder's entry points.
  Dl_info info{};
  // dladdr on getenv names the C library the process already uses, a file that loads but lacks the
  // encoder's entry points.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::getenv), &info), 0);
  const std::string libc = info.dli_fname;
  struct Case {
    std::string configured;             // EncoderLibrary
    std::vector<std::string> expected;  // texts each line must contain
  } cases[] = {
      {"no-such-encoder.so",
       {"Unable to load " + (platform::ExecutableDir() / "no-such-encoder.so").string(),
        "No such file or directory"}},
      {(dir / "not-a-library.so").string(),
       {"Unable to load " + (dir / "not-a-library.so").string()}},
      {libc, {"Unable to find ", " in " + libc, "undefined symbol"}},
  };
  // A text file named .so cannot be loaded as a library.
  testsupport::WriteFile(dir / "not-a-library.so", "text");
  const std::function<bool()> operations[] = {
      [&] {
        int64_t n = 42;
        bool ok = IssueDefault(n);
        EXPECT_EQ(n, 42);
        return ok;
      },
      [&] {
        int64_t n = 42;
        bool ok = driver->ReadCard(n);
        EXPECT_EQ(n, 42);
        return ok;
      },
      [&] { return driver->EraseCard(); },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    // Option.ini is rewritten while the same driver exists, and each operation must already use
    // the new EncoderLibrary value.
    testsupport::WriteFile(dir / "Option.ini",
                           "[DoorlockOption]\r\nEncoderLibrary=" + c.configured + "\r\n");
    for (const auto& operation : operations) {
      ClearRecords();
      EXPECT_FALSE(operation());
      std::vector<std::string> lines = LogLines();
      // Each failed operation writes exactly one log line holding every expected fragment; the
      // lambdas also check that the card number stays 42.
      ASSERT_EQ(lines.size(), 1u);
      for (const std::string& part : c.expected) EXPECT_NE(lines[0].find(part), std::string::npos);
    }
  }
}

TEST_F(MF1Driver, SitesLibraryIsUsedAndLoadedOnceItIsInPlace) {
  const auto vendor = dir / "vendor" / "encoder.so";
  testsupport::WriteFile(dir / "Option.ini",
                         "[DoorlockOption]\r\nEncoderLibrary=" + vendor.string() + "\r\n");
  int64_t cardNo = 42;
  // The first attempt fails while the configured file is absent; once the default library is
  // copied there the next attempt succeeds, so a failed load is retried.
  EXPECT_FALSE(IssueDefault(cardNo));
  EXPECT_NE(LogLines()[0].find("Unable to load " + vendor.string()), std::string::npos);

  std::filesystem::create_directories(vendor.parent_path());
  std::filesystem::copy_file(
      platform::ExecutableDir() / std::string(TOstrelMF1_2009Doorlock::DefaultLibraryName), vendor);
  ClearRecords();
  EXPECT_TRUE(IssueDefault(cardNo));
  EXPECT_EQ(cardNo, 11712000101);
  EXPECT_EQ(TraceLines().size(), 1u);
}

TEST_F(MF1Driver, ConcurrentOperationsReachTheEncoderOneAtATime) {
  // The delay lengthens each encoder call so that four threads would collide unless the driver
  // serialises them; 4 threads times 3 operations give 12 trace lines.
  setenv("MF1SIM_DELAY_MS", "20", 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        int64_t cardNo = 0;
        if (t % 2) {
          IssueDefault(cardNo);
        } else {
          driver->ReadCard(cardNo);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<std::string> trace = TraceLines();
  EXPECT_EQ(trace.size(), 12u);
  // A trace line reading OVERLAP would mean two calls met inside the library.
  for (const std::string& line : trace) EXPECT_NE(line, "OVERLAP");
}

// --- the rest -----------------------------------------------------------------------

TEST(MF1DriverSplit, ItemsBetweenSeparators) {
  // Split keeps empty items before, between and after separators, but the empty text gives no
  // items at all rather than one empty item.
  struct Case {
    const char* text;
    std::vector<std::string> items;
  } cases[] = {
      {"a,,b,", {"a", "", "b", ""}},
      {"", {}},
      {"abc", {"abc"}},
      {",", {"", ""}},
      {",a", {"", "a"}},
      {"1,2,00,01,01,x,1,y", {"1", "2", "00", "01", "01", "x", "1", "y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TOstrelMF1_2009Doorlock::Split(c.text, ','), c.items) << c.text;
  }
}

TEST(MF1DriverOptions, ShowOptionsOpensTheDialogThroughTheWindowLibrary) {
  // Static so that the lambda, which captures nothing, can still count calls; it is reset on each
  // run.
  static int shown;
  shown = 0;
  TOstrelMF1_2009Doorlock driver;
  auto saved = ShowOptionFormHook;
  // With no hook ShowOptions does nothing, and with one it calls it exactly once; the saved hook
  // is restored before the check.
  ShowOptionFormHook = nullptr;
  driver.ShowOptions();  // no window library: nothing happens
  ShowOptionFormHook = [] { ++shown; };
  driver.ShowOptions();
  ShowOptionFormHook = saved;
  EXPECT_EQ(shown, 1);
}

}  // namespace
