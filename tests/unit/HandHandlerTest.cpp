/*
 * Drives THandMessageHandler one request at a time and checks both the bytes it writes and the log
 * entries it leaves. SetUp publishes options, a log in a fresh temporary directory and a FakeHand
 * through the SysOption, LogFile and HandDriver globals, and TearDown clears them. The handler
 * calls the driver method named by the Hand element's type attribute and writes a DoorResponse
 * that ends in one NUL byte. TakeLog deletes the log after reading it, so each check sees only its
 * own entries.
 */
#include <gtest/gtest.h>

#include <regex>
#include <system_error>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "hand/BaseHandUnit.h"
#include "hand/HandMessageHandlerUnit.h"
#include "platform/CodePage.h"
#include "shell/InterfaceUnit.h"
#include "support/FakeConnection.h"
#include "support/TestSupport.h"

namespace {

using testsupport::FakeConnection;

// Leaves its number in the output whatever it answers, as a device might.
struct FakeHand : TBaseHand {
  bool result = true;
  bool raise = false;
  std::string number = "H-17";
  std::vector<std::string> calls;  // name(number given)
  // Records the call with the number it was given. It then either throws before touching handNo or
  // overwrites handNo with number whatever result says, so even a failing device leaves a number
  // behind.
  bool Op(const char* name, std::string& handNo) {
    calls.push_back(std::string(name) + "(" + handNo + ")");
    if (raise) throw std::runtime_error("device gone");
    handNo = number;
    return result;
  }
  bool IssueHand(std::string& handNo) override { return Op("IssueHand", handNo); }
  bool ReadHand(std::string& handNo) override { return Op("ReadHand", handNo); }
  bool EraseHand(std::string& handNo) override { return Op("EraseHand", handNo); }
};

// Builds the exact reply text the handler is expected to send, with an empty RequestID.
std::string Reply(const std::string& code, const std::string& message, const std::string& handNo) {
  return "<DoorResponse><RequestID></RequestID><ResultCode>" + code +
         "</ResultCode><ResultMessage>" + message + "</ResultMessage><HandNo>" + handNo +
         "</HandNo></DoorResponse>";
}

struct HandHandler : ::testing::Test {
  testsupport::TempDir dir;
  TSysOption options{dir / "Option.ini"};
  TLogFile log{dir / "test.LOG"};
  FakeHand driver;
  FakeConnection connection;

  void SetUp() override {
    options.Load();
    SysOption = &options;
    LogFile = &log;
    HandDriver = &driver;
  }
  void TearDown() override {
    SysOption = nullptr;
    LogFile = nullptr;
    HandDriver = nullptr;
  }
  void Handle(const std::string& request) {
    THandMessageHandler(nullptr).HandleRequest(connection, request);
  }
  // The log's entries without their time stamps; read and then emptied.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> entries = testsupport::ReadLogEntries(log.FileName);
    std::filesystem::remove(log.FileName);
    return entries;
  }
};

}  // namespace

// Failed reads and erases answer an empty HandNo even though FakeHand left H-17. With no driver
// installed, the reply and log line equal the failure case. Log lines differ from the reply
// messages, and the erase messages carry a trailing space only in the reply.
TEST_F(HandHandler, EveryOperationAndOutcome) {
  enum Driver { kSucceeds, kFails, kNone };
  struct Case {
    const char* type;
    Driver installed;
    std::string reply, logLine;
  } cases[] = {
      {"IssueHand", kSucceeds, Reply("200", "写手牌卡成功", "H-17"), "写手牌卡成功"},
      // A failed issue still answers with what the driver left.
      {"IssueHand", kFails, Reply("500", "发手牌卡失败", "H-17"), "发手牌失败"},
      {"IssueHand", kNone, Reply("500", "发手牌卡失败", ""), "发手牌失败"},
      {"ReadHand", kSucceeds, Reply("200", "读手牌卡成功", "H-17"), "读手牌成功，卡号为：H-17"},
      {"ReadHand", kFails, Reply("500", "读手牌卡失败", ""), "读手牌失败"},
      {"ReadHand", kNone, Reply("500", "读手牌卡失败", ""), "读手牌失败"},
      {"EraseHand", kSucceeds, Reply("200", "注销手牌成功 ", "H-17"), "注销手牌成功"},
      {"EraseHand", kFails, Reply("500", "注销手牌失败 ", ""), "注销手牌失败"},
      {"EraseHand", kNone, Reply("500", "注销手牌失败 ", ""), "注销手牌失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.installed));
    HandDriver = c.installed == kNone ? nullptr : &driver;
    driver.result = c.installed == kSucceeds;
    driver.calls.clear();
    connection.written.clear();
    const std::string request = std::string("<Hand type=\"") + c.type + "\"/>";
    Handle(request);
    EXPECT_EQ(connection.written, c.reply + '\0');
    if (c.installed != kNone) {
      // The handler passes an empty number in and calls the driver exactly once.
      EXPECT_EQ(driver.calls, std::vector<std::string>{std::string(c.type) + "()"});
    }
    std::vector<std::string> expected = {"收到消息: \r\n" + request, "执行操作->", c.logLine,
                                         "返回数据:" + c.reply, "完成一次操作"};
    EXPECT_EQ(TakeLog(), expected);
  }
}

TEST_F(HandHandler, TypeIsTrimmedAndCaseSensitive) {
  // Spaces, tabs and line ends around the type are trimmed, so this request still reads the hand.
  Handle("<Hand type=\" \t\r\nReadHand \n\"/>");
  EXPECT_EQ(connection.written, Reply("200", "读手牌卡成功", "H-17") + '\0');
  connection.written.clear();
  TakeLog();

  // A wrong case, an inner space, an empty or missing type, or another attribute name each get no
  // reply and no driver call.
  for (const char* request : {"<Hand type=\"readhand\"/>", "<Hand type=\"Read Hand\"/>",
                              "<Hand type=\"\"/>", "<Hand/>", "<Hand kind=\"ReadHand\"/>"}) {
    Handle(request);
    EXPECT_TRUE(connection.written.empty()) << request;
    // The never-sent empty response is still logged.
    std::vector<std::string> expected = {std::string("收到消息: \r\n") + request, "执行操作->",
                                         "返回数据:" + Reply("", "", ""), "完成一次操作"};
    EXPECT_EQ(TakeLog(), expected) << request;
  }
  EXPECT_EQ(driver.calls, std::vector<std::string>{"ReadHand()"});
}

TEST_F(HandHandler, ChildElementsChangeNothing) {
  // Child elements, text and entities are ignored, and the HandNo child does not replace the
  // number the driver returned.
  Handle("<Hand type=\"IssueHand\"><No>1</No><HandNo>X-99</HandNo><Bad>&amp;</Bad>text</Hand>");
  EXPECT_EQ(connection.written, Reply("200", "写手牌卡成功", "H-17") + '\0');
  EXPECT_EQ(driver.calls, std::vector<std::string>{"IssueHand()"});
}

TEST_F(HandHandler, UnreadableRequestEndsBeforeTheOperationLine) {
  // An empty string, plain text, an unclosed element and a document holding only a comment all
  // throw after the received message is logged. This happens before anything is written or the
  // driver runs.
  for (const char* request :
       {"", "IssueHand", "<Hand type=\"IssueHand\">", "<!-- only a comment -->"}) {
    EXPECT_THROW(Handle(request), std::exception) << request;
    EXPECT_EQ(TakeLog(), std::vector<std::string>{std::string("收到消息: \r\n") + request});
  }
  EXPECT_TRUE(connection.written.empty());
  EXPECT_TRUE(driver.calls.empty());
}

TEST_F(HandHandler, DriverErrorEndsTheRequestWithoutReplyOrFurtherLine) {
  // The driver's exception passes out of HandleRequest, so the log stops at the operation line and
  // nothing is written.
  driver.raise = true;
  EXPECT_THROW(Handle("<Hand type=\"EraseHand\"/>"), std::runtime_error);
  EXPECT_TRUE(connection.written.empty());
  std::vector<std::string> expected = {"收到消息: \r\n<Hand type=\"EraseHand\"/>", "执行操作->"};
  EXPECT_EQ(TakeLog(), expected);
}

TEST_F(HandHandler, WriteErrorIsLoggedAsItsMessageAloneAndTheHandlerGoesOn) {
  // A failing write is caught and its error message is logged as its own entry, between the
  // outcome and the returned-data line. The handler still finishes normally.
  connection.fail = true;
  EXPECT_NO_THROW(Handle("<Hand type=\"ReadHand\"/>"));
  std::vector<std::string> expected = {"收到消息: \r\n<Hand type=\"ReadHand\"/>",
                                       "执行操作->",
                                       "读手牌成功，卡号为：H-17",
                                       std::make_error_code(std::errc::connection_reset).message(),
                                       "返回数据:" + Reply("200", "读手牌卡成功", "H-17"),
                                       "完成一次操作"};
  EXPECT_EQ(TakeLog(), expected);
}
