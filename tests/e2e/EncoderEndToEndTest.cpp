// What the program passes to the encoder library and how it reads its
// answers, seen through the stand-in's trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <sstream>

#include "support/ServerProcess.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

struct Encoder : ::testing::Test {
  TempDir dir;
  std::unique_ptr<ServerProcess> server;

  // emplace leaves any MF1SIM_CARD or MF1SIM_TRACE the caller already put in env, so a test can
  // override either path.
  void Start(const std::string& doorlockOptions, std::map<std::string, std::string> env = {}) {
    WriteFile(dir / "Option.ini",
              "[SysOption]\r\nDoorlockPortNo=0\r\n[DoorlockOption]\r\n" + doorlockOptions);
    CreateDatabase(dir / "Client.db");
    env.emplace("MF1SIM_CARD", (dir / "card.txt").string());
    env.emplace("MF1SIM_TRACE", (dir / "trace.txt").string());
    server = std::make_unique<ServerProcess>(dir.path(), env);
    ASSERT_TRUE(server->started()) << server->Stderr();
  }
  // Each exchange opens its own connection; nullopt means no reply could be read.
  std::optional<std::string> Exchange(const std::string& request) {
    Client c(server->port());
    c.SendRequest(request);
    return c.ReadReply();
  }
  std::vector<std::string> Trace() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(dir / "trace.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The fourteen arguments of a WriteGuestCard trace line.
  static std::vector<long> Args(const std::string& line) {
    std::vector<long> args;
    // Parsing starts after the first '('; for the item "4)=1", stol reads 4 and stops at ')', so
    // the call's result is dropped.
    std::istringstream in(line.substr(line.find('(') + 1));
    for (std::string item; std::getline(in, item, ',');) args.push_back(std::stol(item));
    return args;
  }
};

}  // namespace

TEST_F(Encoder, TheFourteenValuesOfANewCardAndACopy) {
  Start("PortName=COM3\r\nLockTypeName=T5557\r\nSectorNo=260\r\n");
  EXPECT_EQ(Exchange(IssueCardRequest()), DoorResponse("200", "发卡成功", 11712000101));
  EXPECT_EQ(Exchange(IssueCardRequest("01", "True")), DoorResponse("200", "发卡成功", 11712000101));
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("200", "读卡成功", 11712000101));
  auto trace = Trace();
  ASSERT_EQ(trace.size(), 3u);
  // 2024-01-15 is day 45306, 14:00 second 50400; 2024-01-17 day 45308, 12:00 second 43200.
  EXPECT_EQ(trace[0], "WriteGuestCard(3,0,1,0,0,0,1,1,255,45306,50400,45308,43200,4)=1");
  EXPECT_EQ(trace[1], "WriteGuestCard(3,0,0,0,0,0,1,1,255,45306,50400,45308,43200,4)=1");
  // Twenty characters is exactly "ReadCardInfo(3,0,4)=", so only the call and its arguments are
  // compared, not the text after '='.
  EXPECT_EQ(trace[2].substr(0, 20), "ReadCardInfo(3,0,4)=");
}

TEST_F(Encoder, ACopyCarriesTheVeryDayAndSecondOfTheRoomsNewCard) {
  Start("UseNativeDoorlockDb=1\r\nDelayMinutes=7\r\n");
  ASSERT_EQ(Exchange(IssueCardRequest()), DoorResponse("200", "发卡成功", 11712000101));
  ASSERT_EQ(Exchange(IssueCardRequest("01", "1")), DoorResponse("200", "发卡成功", 11712000101));
  // The new server reuses the same folder, so a copy issued after the restart can only match the
  // new card's day and second if those values are kept on disk, not in memory.
  server->Stop();  // a restart in between must not matter
  server = std::make_unique<ServerProcess>(
      dir.path(), std::map<std::string, std::string>{{"MF1SIM_CARD", (dir / "card.txt").string()},
                                                     {"MF1SIM_TRACE", (dir / "trace.txt").string()}});
  ASSERT_TRUE(server->started());
  ASSERT_EQ(Exchange(IssueCardRequest("01", "1")), DoorResponse("200", "发卡成功", 11712000101));
  auto trace = Trace();
  ASSERT_EQ(trace.size(), 3u);
  auto newCard = Args(trace[0]);
  for (size_t i = 1; i < 3; ++i) {
    auto copy = Args(trace[i]);
    EXPECT_EQ(copy[2], 0);
    // Indexes 9 and 10 are the start day and start second.
    EXPECT_EQ(copy[9], newCard[9]) << trace[i];
    EXPECT_EQ(copy[10], newCard[10]) << trace[i];
  }
  // The new card starts now minus the delay, not at the requested check-in.
  EXPECT_NE(newCard[9], 45306);
}

TEST_F(Encoder, FailureCodesReachTheLog) {
  Start("", {{"MF1SIM_FAIL", "0"}});
  EXPECT_EQ(Exchange(IssueCardRequest()), DoorResponse("500", "发卡失败", 0));
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("500", "读卡失败", 0));
  EXPECT_EQ(Exchange(EraseCardRequest()), DoorResponse("500", "注销卡失败 ", 0));
  server->Stop();
  auto log = LogEntries(dir.path());
  // Each text may sit anywhere in the log; order and extra entries are not checked.
  for (const char* line : {"发卡失败0", "0", "读卡失败0", "注销失败0"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
}

TEST_F(Encoder, AMissingLibraryFailsEachOperationWithOneLine) {
  Start("EncoderLibrary=" + (dir / "missing.so").string() + "\r\n");
  EXPECT_EQ(Exchange(IssueCardRequest()), DoorResponse("500", "发卡失败", 0));
  EXPECT_EQ(Exchange(EraseCardRequest()), DoorResponse("500", "注销卡失败 ", 0));
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("500", "读卡失败", 0));
  server->Stop();
  auto log = LogEntries(dir.path());
  auto naming = std::count_if(log.begin(), log.end(), [&](const std::string& l) {
    return l.find((dir / "missing.so").string()) != std::string::npos;
  });
  // Three means one log line per operation naming the path.
  EXPECT_EQ(naming, 3);
}

TEST_F(Encoder, ASlowEncoderIsEnteredByOneRequestAtATime) {
  // Each encoder call takes 150 ms, so six concurrent requests would overlap unless the server
  // serialises them.
  Start("", {{"MF1SIM_DELAY_MS", "150"}});
  std::vector<std::future<std::optional<std::string>>> replies;
  for (const std::string& request :
       {IssueCardRequest(), ReadCardRequest(), IssueCardRequest("02"), EraseCardRequest(),
        ReadCardRequest(), IssueCardRequest("03")}) {
    // request is captured by value because the task can outlive the loop iteration.
    replies.push_back(std::async(std::launch::async, [this, request] { return Exchange(request); }));
  }
  // get blocks until every exchange is done, so the trace is read only after all six calls.
  for (auto& r : replies) EXPECT_TRUE(r.get().has_value());
  auto trace = Trace();
  EXPECT_EQ(trace.size(), 6u);
  // The trace must hold no OVERLAP marker line.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "OVERLAP"), 0);
}
