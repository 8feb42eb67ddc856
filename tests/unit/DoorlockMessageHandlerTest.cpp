/*
 * Unit tests for the doorlock request handler, run in-process with a fake driver that records
 * IssueCard arguments and a fake connection that keeps the written reply. The fixture points the
 * globals the handler reads at its own options, log and driver, and clears them in TearDown. The
 * requests use arbitrary element names, so the handler is expected to take fields by position.
 */
#include <gtest/gtest.h>

#include <system_error>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "platform/CodePage.h"
#include "shell/InterfaceUnit.h"
#include "support/FakeConnection.h"
#include "support/TestSupport.h"

namespace {

using testsupport::FakeConnection;

// Only IssueCard is overridden. The card number 42 is written only when result is true, so a
// failure leaves the caller's value.
struct FakeDriver : TBaseDoorlock {
  struct Call {
    std::string building, floor, room, guest;
    platform::TDateTime inDate, inTime, outDate, outTime;
    bool copy;
  };
  std::vector<Call> calls;
  bool result = true;
  bool IssueCard(const std::string&, const std::string& b, const std::string& f,
                 const std::string& r, const std::string& g, platform::TDateTime inDate,
                 platform::TDateTime inTime, platform::TDateTime outDate,
                 platform::TDateTime outTime, bool copy, int64_t& cardNo) override {
    calls.push_back({b, f, r, g, inDate, inTime, outDate, outTime, copy});
    if (result) cardNo = 42;
    return result;
  }
};

// dir is declared first so that it exists before options and log build their paths from it.
struct Handler : ::testing::Test {
  testsupport::TempDir dir;
  TSysOption options{dir / "Option.ini"};
  TLogFile log{dir / "test.LOG"};
  FakeDriver driver;
  FakeConnection connection;

  void SetUp() override {
    options.Load();
    SysOption = &options;
    LogFile = &log;
    Doorlock = &driver;
    KeepConnection = false;
  }
  void TearDown() override {
    SysOption = nullptr;
    LogFile = nullptr;
    Doorlock = nullptr;
    KeepConnection = false;
  }
  void Handle(const std::string& request) {
    // A fresh handler is built for each request.
    TDoorlockMessageHandler(nullptr).HandleRequest(connection, request);
  }
  std::string LogText() { return platform::GbkToUtf8(testsupport::ReadFile(log.FileName)); }
};

// Elements a to k fill positions 0 to 10, with f carrying an entity to resolve. Anything in extra
// follows k, so it starts at position 11.
std::string Issue(const std::string& extra = "", const std::string& copy = "0") {
  return "<R type=\"IssueCard\"><a/><b>id</b><c>00</c><d>01</d><e>01</e><f>G &amp; H</f>"
         "<g>2024-01-15</g><h>14:00:00</h><i>2024-01-17</i><j>12:00:00</j><k>" +
         copy + "</k>" + extra + "</R>";
}

}  // namespace

// Nonzero numbers and "true" in any case count as true, and so does " 1 ", but " True" does not.
TEST(BoolText, Table) {
  for (const char* t : {"1", "-1", "2", "1.5", "True", "TRUE", "true", " 1 "})
    EXPECT_TRUE(BoolText(t)) << t;
  for (const char* t : {"0", "0.0", "False", "", "yes", " True", "x1", "1x"})
    EXPECT_FALSE(BoolText(t)) << t;
}

// With delays of 10 and 30 minutes, a check-in at 14:00 reaches the driver as 13:50 and a
// check-out at 12:00 as 12:30.
TEST_F(Handler, TimeMovesReachTheDriver) {
  options.DelayMinutes = 10;
  options.DelayMinutes2 = 30;
  Handle(Issue());
  ASSERT_EQ(driver.calls.size(), 1u);
  const auto& call = driver.calls[0];
  EXPECT_EQ(platform::DateTimeToStr(call.inDate), "2024-01-15 13:50:00");
  EXPECT_EQ(call.inTime, call.inDate);
  EXPECT_EQ(platform::DateTimeToStr(call.outDate), "2024-01-17 12:30:00");
  EXPECT_EQ(call.outTime, call.outDate);
  EXPECT_EQ(call.guest, "G & H");  // entities resolved, text not trimmed
  EXPECT_EQ(
      connection.written,
      std::string("<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode>"
                  "<ResultMessage>发卡成功</ResultMessage><CardNo>42</CardNo></DoorResponse>") +
          '\0');
}

// The steps run in sequence, so each depends on the state the previous step left. An empty extra
// keeps the true from the step before, and an m element after l is ignored.
TEST_F(Handler, KeepFlagFromPosition11Only) {
  struct Step {
    std::string extra;
    bool keepAfter;
  } steps[] = {{"<l>TRUE</l>", true},
               {"", true},
               {"<l>0</l><m>1</m>", false},
               {"<l>2</l>", true},
               {"<l>yes</l>", false}};
  for (const auto& s : steps) {
    Handle(Issue(s.extra));
    EXPECT_EQ(KeepConnection.load(), s.keepAfter) << s.extra;
  }
  // A date that does not convert leaves the flag alone and reaches no driver.
  driver.calls.clear();
  connection.written.clear();
  KeepConnection = true;
  std::string bad = Issue("<l>0</l>");
  // An hour of 25 cannot convert.
  bad.replace(bad.find("14:00:00"), 8, "25:00:00");
  EXPECT_THROW(Handle(bad), std::exception);
  EXPECT_TRUE(KeepConnection.load());
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_TRUE(connection.written.empty());
}

// Issue, read and erase each reply with code 500 and card number 0. The erase reply text ends in a
// blank that its log line lacks.
TEST_F(Handler, NoDriverGivesFailureReplies) {
  Doorlock = nullptr;
  Handle(Issue());
  Handle("<R type=\"ReadCard\"/>");
  Handle("<R type=\"EraseCard\"/>");
  auto reply = [](const char* code, const char* msg) {
    return std::string("<DoorResponse><RequestID></RequestID><ResultCode>") + code +
           "</ResultCode><ResultMessage>" + msg +
           "</ResultMessage><CardNo>0</CardNo></DoorResponse>" + '\0';
  };
  EXPECT_EQ(connection.written,
            reply("500", "发卡失败") + reply("500", "读卡失败") + reply("500", "注销卡失败 "));
  std::string text = LogText();
  EXPECT_NE(text.find("房间(01)发卡失败\r\n"), std::string::npos);
  EXPECT_NE(text.find("注销卡失败\r\n"), std::string::npos);  // the log line has no blank
}

// The log must show the failure, then the write error's message, then the reply data, then the
// end-of-operation line, in that order.
TEST_F(Handler, WriteErrorIsLoggedAndTheHandlerGoesOn) {
  connection.fail = true;
  connection.error = std::errc::broken_pipe;
  Handle("<R type=\"ReadCard\"/>");
  std::string text = LogText();
  size_t failed = text.find("读卡失败\r\n");
  size_t error = text.find(std::make_error_code(std::errc::broken_pipe).message() + "\r\n");
  size_t reply = text.find("返回数据:");
  size_t done = text.find("完成一次操作");
  ASSERT_NE(error, std::string::npos) << text;
  EXPECT_LT(failed, error);
  EXPECT_LT(error, reply);
  EXPECT_LT(reply, done);
}

// The cases are an empty request, too few fields, a comment alone, and a comment counted among the
// fields. A comment does not fill a position.
TEST_F(Handler, MissingPiecesEndTheRequestWithoutReply) {
  for (const char* request :
       {"", "<R type=\"IssueCard\"><a/><b/><c/></R>", "<!-- only a comment -->",
        "<R type=\"IssueCard\"><!--0--><a/><b/><c/><d/><e/><f/><g/><h/><i/><j/></R>"}) {
    EXPECT_THROW(Handle(request), std::exception) << request;
  }
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_TRUE(connection.written.empty());
}
