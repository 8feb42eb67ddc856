// The encoder stand-in on its own, opened as the driver opens it: its card
// text, its failure answers, its trace and its overlap detection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <thread>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

using WriteFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t);
using ReadFn = const char* (*)(int32_t, int32_t, uint8_t);
using ClearFn = int32_t (*)(int32_t, int32_t, uint8_t);

// Members are initialised in declaration order, so library is loaded from the test executable's
// directory before the three Entry lookups use it; each test gets its own load and lookups.
struct EncoderSim : ::testing::Test {
  testsupport::TempDir dir;
  platform::DynamicLibrary library{platform::ExecutableDir() / "libMF1_Ostrel2009.so"};
  WriteFn Write = library.Entry<WriteFn>("WriteGuestCard");
  ReadFn ReadRaw = library.Entry<ReadFn>("ReadCardInfo");
  ClearFn Clear = library.Entry<ClearFn>("ClearCardInfo");

  // Points the card and trace at files in this test's fresh temporary directory and clears the
  // failure and delay settings. The tests below change these variables between calls and rely on
  // each call seeing the current values.
  void SetUp() override {
    setenv("MF1SIM_CARD", (dir / "card").c_str(), 1);
    setenv("MF1SIM_TRACE", (dir / "trace").c_str(), 1);
    unsetenv("MF1SIM_FAIL");
    unsetenv("MF1SIM_DELAY_MS");
  }
  void TearDown() override {
    for (const char* name : {"MF1SIM_CARD", "MF1SIM_TRACE", "MF1SIM_FAIL", "MF1SIM_DELAY_MS"}) {
      unsetenv(name);
    }
  }

  std::string Read(int32_t port = 1, int32_t type = 1, uint8_t sector = 0) {
    return ReadRaw(port, type, sector);
  }
  int32_t WriteCard(int32_t newCard, int32_t building, int32_t floor, int32_t room, int32_t inDay,
                    int32_t inSecond, int32_t outDay, int32_t outSecond, int32_t port = 1,
                    int32_t type = 1) {
    // Argument order is port, chip type, new-card flag, two zeros, building, floor, room, 255, the
    // four day and second values, and a final 0. The trace test shows this same order printed
    // back.
    return Write(port, type, newCard, 0, 0, building, floor, room, 255, inDay, inSecond, outDay,
                 outSecond, 0);
  }
  // Keeps only lines ended by a newline, so any text after the last newline is not returned.
  std::vector<std::string> TraceLines() {
    std::vector<std::string> lines;
    std::string text = testsupport::ReadFile(dir / "trace");
    size_t pos = 0, end;
    while ((end = text.find('\n', pos)) != std::string::npos) {
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    return lines;
  }
};

// Days count from 1899-12-30 and seconds from midnight, so 45306 days with 50400 seconds reads as
// 2024-01-15 14:00:00. Building and floor print as two digits and room as at least two (8 becomes
// 08, 123 stays 123). The new-card flag sits between the two times.
TEST_F(EncoderSim, WrittenCardText) {
  struct Case {
    int32_t newCard, building, floor, room, inDay, inSecond, outDay, outSecond;
    const char* text;  // after "1,<serial>,"
  } cases[] = {
      {1, 0, 1, 1, 45306, 50400, 45308, 45000,
       "00,01,01,2024-01-15 14:00:00,1,2024-01-17 12:30:00"},
      {0, 5, 12, 123, 45351, 0, 45352, 86399,
       "05,12,123,2024-02-29 00:00:00,0,2024-03-01 23:59:59"},
      // 86400 is half a second before midnight, not carried into the day.
      {1, 2, 10, 8, 0, 1, 45352, 86400, "02,10,08,1899-12-30 00:00:01,1,2024-03-01 23:59:59"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(WriteCard(c.newCard, c.building, c.floor, c.room, c.inDay, c.inSecond, c.outDay,
                        c.outSecond),
              1);
    const std::string card = Read();
    // The serial varies, so only its digits are matched; the case text holds no regex special
    // characters and is used as it is.
    EXPECT_TRUE(std::regex_match(card, std::regex("1,[0-9]+," + std::string(c.text)))) << card;
    // The file holds exactly what is read.
    EXPECT_EQ(testsupport::ReadFile(dir / "card"), card);
  }
}

// A missing file and one holding only whitespace both read as 0, while any other content comes
// back unchanged, card format or not. Clear leaves an empty file rather than removing it.
TEST_F(EncoderSim, BlankOrMissingCardReadsZeroAndClearBlanksIt) {
  EXPECT_EQ(Read(), "0");
  testsupport::WriteFile(dir / "card", " \r\n");
  EXPECT_EQ(Read(), "0");
  testsupport::WriteFile(dir / "card", "anything at all");
  EXPECT_EQ(Read(), "anything at all");
  EXPECT_EQ(Clear(1, 1, 0), 1);
  EXPECT_EQ(testsupport::ReadFile(dir / "card"), "");
  EXPECT_EQ(Read(), "0");
}

TEST_F(EncoderSim, WithoutACardFileTheCardLivesInMemory) {
  // With no card path set, the card is kept in memory. The first Clear keeps an earlier write from
  // deciding the first Read, and the exists check shows nothing went to the path SetUp had given.
  unsetenv("MF1SIM_CARD");
  ASSERT_EQ(Clear(1, 1, 0), 1);
  EXPECT_EQ(Read(), "0");
  ASSERT_EQ(WriteCard(1, 0, 1, 1, 45306, 50400, 45308, 45000), 1);
  EXPECT_TRUE(std::regex_match(Read(), std::regex("1,[0-9]+,00,01,01,.*")));
  EXPECT_FALSE(std::filesystem::exists(dir / "card"));
  EXPECT_EQ(Clear(1, 1, 0), 1);
  EXPECT_EQ(Read(), "0");
}

// Ports 0 and -3 answer -1, and chip types 2 and -1 answer -2, while types 0 and 1 pass. A set
// MF1SIM_FAIL value is answered as given, even 0, but only once the port is valid. Read reports
// the code as decimal text, and no failing call touches the card file.
TEST_F(EncoderSim, FailureAnswersLeaveTheCardAlone) {
  testsupport::WriteFile(dir / "card", "the card");
  struct Case {
    const char* fail;  // MF1SIM_FAIL, or null
    int32_t port, type, code;
  } cases[] = {
      {nullptr, 0, 1, -1},                        // a port that cannot be opened
      {nullptr, -3, 0, -1}, {nullptr, 1, 2, -2},  // an unknown chip type
      {nullptr, 1, -1, -2}, {"-9", 1, 0, -9},
      {"0", 1, 1, 0},       {"-9", 0, 1, -1},  // the port is tried first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.fail)
      setenv("MF1SIM_FAIL", c.fail, 1);
    else
      unsetenv("MF1SIM_FAIL");
    EXPECT_EQ(WriteCard(1, 0, 1, 1, 45306, 50400, 45308, 45000, c.port, c.type), c.code);
    EXPECT_EQ(Read(c.port, c.type), std::to_string(c.code));
    EXPECT_EQ(Clear(c.port, c.type, 0), c.code);
    EXPECT_EQ(testsupport::ReadFile(dir / "card"), "the card");
  }
}

// Each call adds one line: the entry name, every argument in decimal including the byte ones (200,
// 255, 16), then = and the answer. The failing write is traced too, and the last Read gives 0
// because Clear emptied the card.
TEST_F(EncoderSim, TraceHasOneLinePerCallInDecimal) {
  testsupport::WriteFile(dir / "card", "1,2,3");
  setenv("MF1SIM_FAIL", "-4", 1);
  Write(2, 0, 1, 0, 0, 3, 4, 5, 255, 45306, 50400, 45308, 45000, 200);
  unsetenv("MF1SIM_FAIL");
  ReadRaw(7, 1, 255);
  Clear(1, 1, 16);
  ReadRaw(1, 1, 0);
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{
                              "WriteGuestCard(2,0,1,0,0,3,4,5,255,45306,50400,45308,45000,200)=-4",
                              "ReadCardInfo(7,1,255)=1,2,3",
                              "ClearCardInfo(1,1,16)=1",
                              "ReadCardInfo(1,1,0)=0",
                          }));
}

TEST_F(EncoderSim, CallsThatOverlapInTimeAreRecorded) {
  // With a 200 ms delay, two calls made in turn record two lines and no overlap marker.
  setenv("MF1SIM_DELAY_MS", "200", 1);
  ReadRaw(1, 1, 0);
  ReadRaw(1, 1, 0);
  EXPECT_EQ(TraceLines().size(), 2u);  // one after the other: no overlap

  // Two threads that both start a 200 ms call practically always overlap;
  // a few attempts take even a badly stalled scheduler out of the picture.
  bool overlapped = false;
  for (int attempt = 0; attempt < 5 && !overlapped; ++attempt) {
    // The trace is removed before each attempt so the count covers only this pair of calls.
    std::filesystem::remove(dir / "trace");
    std::thread a([&] { ReadRaw(1, 1, 0); });
    std::thread b([&] { ReadRaw(1, 1, 0); });
    a.join();
    b.join();
    std::vector<std::string> lines = TraceLines();
    // An overlap shows as exactly three lines, with the OVERLAP marker ahead of the two call
    // lines.
    overlapped = lines.size() == 3 && lines[0] == "OVERLAP";
  }
  EXPECT_TRUE(overlapped);
}

// Each expected text names the path once, followed by the loader's reason after a colon, both for
// a missing file and for a missing entry point.
TEST(DynamicLibrary, ErrorsNameTheFileAndTheLoadersReason) {
  testsupport::TempDir dir;
  try {
    platform::DynamicLibrary missing(dir / "none.so");
    FAIL() << "loaded a missing file";
  } catch (const platform::DynamicLibraryError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to load " + (dir / "none.so").string() +
                                         ": cannot open shared object file: No such file or "
                                         "directory");
  }
  const auto sim = platform::ExecutableDir() / "libMF1_Ostrel2009.so";
  platform::DynamicLibrary library(sim);
  try {
    library.Symbol("NoSuchEntry");
    FAIL() << "found a missing entry point";
  } catch (const platform::DynamicLibraryError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to find NoSuchEntry in " + sim.string() + ": undefined symbol: NoSuchEntry");
  }
}

}  // namespace
