/*
 * Tests TMemberMessageHandler, which reads an XML request naming an operation in its root's type
 * attribute, calls the member-card driver held in the global MemberDriver and writes an XML reply
 * to the connection. Each test installs SysOption, LogFile and a FakeMember as globals. Handle
 * clears the driver's calls, the connection output and the log, then runs one request on a fresh
 * handler. The checks cover which children feed which driver arguments, the reply and its trailing
 * NUL, what is logged, and how missing children, a missing driver and errors end a request.
 */
#include <gtest/gtest.h>

#include <regex>
#include <system_error>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "member/BaseMemberUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "platform/CodePage.h"
#include "shell/InterfaceUnit.h"
#include "support/FakeConnection.h"
#include "support/TestSupport.h"

namespace {

using testsupport::FakeConnection;

// Fills the read's outputs whatever it answers, as a device might.
struct FakeMember : TBaseMember {
  // result is what every operation returns; raise makes each one throw after its call is recorded,
  // so the call list still shows it was reached.
  bool result = true;
  bool raise = false;
  std::vector<std::string> calls;
  void Check() {
    if (raise) throw std::runtime_error("device gone");
  }
  bool WriteMemberCard(const std::string& cardNo, const std::string& t1, const std::string& t2,
                       const std::string& t3, int32_t channel) override {
    calls.push_back("Write(" + cardNo + "|" + t1 + "|" + t2 + "|" + t3 + "|" +
                    std::to_string(channel) + ")");
    Check();
    return result;
  }
  bool ReadMemberCard(bool readFlag, std::string& cardNo, std::string& password,
                      std::string& expireDate, std::string& guestName, std::string& score,
                      int32_t channel) override {
    // The output strings are recorded on entry, which shows whether the handler passed them in
    // empty.
    calls.push_back(std::string("Read(") + (readFlag ? "true" : "false") + "|" +
                    std::to_string(channel) + "|" + cardNo + password + expireDate + guestName +
                    score + ")");
    Check();
    // Outputs are filled even when result is false, so a failure reply must not echo them.
    cardNo = "M-9001";
    password = "s3cret-pw";
    expireDate = "2025-12-31";
    guestName = "李四";
    score = "1200";
    return result;
  }
  bool PrintMemberCard(const std::string& cardNo, const std::string& text) override {
    calls.push_back("Print(" + cardNo + "|" + text + ")");
    Check();
    return result;
  }
};

// The expected reply: eight elements inside DoorResponse, with RequestID always empty and Password
// last.
std::string Reply(const std::string& code, const std::string& message,
                  const std::string& cardNo = "", const std::string& expire = "",
                  const std::string& guest = "", const std::string& score = "",
                  const std::string& password = "") {
  return "<DoorResponse><RequestID></RequestID><ResultCode>" + code +
         "</ResultCode><ResultMessage>" + message + "</ResultMessage><CardNo>" + cardNo +
         "</CardNo><ExpireDate>" + expire + "</ExpireDate><GuestName>" + guest +
         "</GuestName><Score>" + score + "</Score><Password>" + password +
         "</Password></DoorResponse>";
}

// The root is M with the given type and children named c0, c1 and so on; the handler reads
// children by position, not by name.
std::string Doc(const std::string& type, const std::vector<std::string>& children) {
  std::string doc = "<M type='" + type + "'>";
  for (size_t i = 0; i < children.size(); ++i) {
    doc += "<c" + std::to_string(i) + ">" + children[i] + "</c" + std::to_string(i) + ">";
  }
  return doc + "</M>";
}

// A print request is recognised only with this trailing double quote in its type; the bare name
// gets no reply.
const std::string kPrint = "PrintMemberCard\"";

struct MemberHandler : ::testing::Test {
  testsupport::TempDir dir;
  TSysOption options{dir / "Option.ini"};
  TLogFile log{dir / "test.LOG"};
  FakeMember driver;
  FakeConnection connection;

  void SetUp() override {
    options.Load();
    SysOption = &options;
    LogFile = &log;
    // The handler reaches its driver, log and options through these globals.
    MemberDriver = &driver;
  }
  void TearDown() override {
    SysOption = nullptr;
    LogFile = nullptr;
    MemberDriver = nullptr;
  }
  // Handles the request and returns what was written; the driver's calls and
  // the log start afresh.
  std::string Handle(const std::string& request) {
    driver.calls.clear();
    connection.written.clear();
    std::filesystem::remove(log.FileName);
    TMemberMessageHandler(nullptr).HandleRequest(connection, request);
    return connection.written;
  }
  // The log's entries without their time stamps.
  std::vector<std::string> Log() { return testsupport::ReadLogEntries(log.FileName); }
};

}  // namespace

TEST_F(MemberHandler, WriteTakesChildrenOneToFourAndTheChannelFromChildFive) {
  struct Case {
    std::vector<std::string> children;
    std::string call, cardNo;
  } cases[] = {
      {{"x", "C-1", "a", "b", "c"}, "Write(C-1|a|b|c|-1)", "C-1"},
      {{"x", "C-1", "a", "b", "c", "11"}, "Write(C-1|a|b|c|11)", "C-1"},
      {{"x", "C-1", "a", "b", "c", "-7"}, "Write(C-1|a|b|c|-7)", "C-1"},
      {{"x", "C-1", "a", "b", "c", "alliance"}, "Write(C-1|a|b|c|-1)", "C-1"},
      {{"x", "C-1", "a", "b", "c", "11x"}, "Write(C-1|a|b|c|-1)", "C-1"},
      {{"x", "C-1", "a", "b", "c", ""}, "Write(C-1|a|b|c|-1)", "C-1"},
      // Entities resolved, nothing trimmed, children past the sixth ignored.
      {{"", "C &amp; 2", " a ", "", "张", "11", "more"}, "Write(C & 2| a ||张|11)", "C & 2"},
  };
  for (const auto& c : cases) {
    const std::string request = Doc("WriteMemberCard", c.children);
    const std::string& cardNo = c.cardNo;
    // Each reply ends with a NUL byte, and the success log line names the card number.
    EXPECT_EQ(Handle(request), Reply("200", "写卡成功", cardNo) + '\0') << request;
    EXPECT_EQ(driver.calls, std::vector<std::string>{c.call});
    std::vector<std::string> expected = {"收到消息: \r\n" + request, "写卡成功,卡号为:" + cardNo};
    EXPECT_EQ(Log(), expected);
  }
}

TEST_F(MemberHandler, ReadFlagAndChannel) {
  struct Case {
    std::vector<std::string> children;
    std::string call;
  } cases[] = {
      {{"x", "1"}, "Read(true|-1|)"},
      {{"x", "0"}, "Read(false|-1|)"},
      {{"x", "2"}, "Read(false|-1|)"},
      {{"x", "+1"}, "Read(true|-1|)"},
      {{"x", "1", "11"}, "Read(true|11|)"},
      {{"x", "0", "word"}, "Read(false|-1|)"},
      {{"x", "1", "-1", "9"}, "Read(true|-1|)"},
  };
  for (const auto& c : cases) {
    Handle(Doc("ReadMemberCard", c.children));
    EXPECT_EQ(driver.calls, std::vector<std::string>{c.call}) << Doc("ReadMemberCard", c.children);
  }
}

TEST_F(MemberHandler, SuccessfulReadAnswersEightElementsPasswordLastAndNeverLogsIt) {
  const std::string request = Doc("ReadMemberCard", {"x", "1", "11"});
  EXPECT_EQ(Handle(request),
            Reply("200", "读卡成功", "M-9001", "2025-12-31", "李四", "1200", "s3cret-pw") + '\0');
  std::vector<std::string> expected = {"收到消息: \r\n" + request, "读卡成功，卡号为：M-9001"};
  EXPECT_EQ(Log(), expected);
  // The password reaches the reply but must appear nowhere in the log file.
  EXPECT_EQ(testsupport::ReadFile(log.FileName).find("s3cret-pw"), std::string::npos);
}

TEST_F(MemberHandler, FailuresAndMissingDriver) {
  struct Case {
    std::string request;
    std::string reply, logLine;
  } cases[] = {
      {Doc("WriteMemberCard", {"x", "C-1", "a", "b", "c"}), Reply("500", "写卡失败", "C-1"),
       "写卡失败,卡号为:C-1"},
      // A failed read answers nothing of what the driver left.
      {Doc("ReadMemberCard", {"x", "1"}), Reply("500", "读卡失败"), "读卡失败"},
      {Doc(kPrint, {"x", "C-1", "text"}), Reply("500", "打印卡失败"), "打印卡失败"},
  };
  FakeMember failing;
  failing.result = false;
  // Every case runs first with a driver returning false, then with no driver; both give the same
  // 500 reply and log line, and only the first pass reaches a driver, hence three calls.
  for (TBaseMember* installed :
       {static_cast<TBaseMember*>(&failing), static_cast<TBaseMember*>(nullptr)}) {
    MemberDriver = installed;
    for (const auto& c : cases) {
      EXPECT_EQ(Handle(c.request), c.reply + '\0') << c.request;
      std::vector<std::string> expected = {"收到消息: \r\n" + c.request, c.logLine};
      EXPECT_EQ(Log(), expected);
    }
  }
  EXPECT_EQ(failing.calls.size(), 3u);
}

TEST_F(MemberHandler, PrintNeedsTheTrailingQuote) {
  // A line break that must reach the printer as CR LF travels as references.
  const std::vector<std::string> children = {"x", "88888888",
                                             "&#13;&#10;当前消费:100&#13;&#10;卡内余额:300"};
  // The quote inside a single-quoted attribute, or escaped.
  for (const std::string& request :
       {Doc(kPrint, children),
        "<M type=\"PrintMemberCard&quot;\"><a/><b>88888888</b><c>" + children[2] + "</c></M>"}) {
    // Character references in the text become CR LF before the print call.
    EXPECT_EQ(Handle(request), Reply("200", "打印卡成功") + '\0') << request;
    EXPECT_EQ(driver.calls,
              std::vector<std::string>{"Print(88888888|\r\n当前消费:100\r\n卡内余额:300)"});
    EXPECT_EQ(Log().back(), "打印卡成功");
  }
  // Without the trailing quote the type matches nothing: no reply, no driver call, and only the
  // received message is logged.
  const std::string bare = Doc("PrintMemberCard", children);
  EXPECT_EQ(Handle(bare), "");
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_EQ(Log(), std::vector<std::string>{"收到消息: \r\n" + bare});
}

TEST_F(MemberHandler, TypeIsTrimmedAndCaseSensitive) {
  // Whitespace around the type is trimmed but case must match; an unknown, empty or absent type is
  // only logged.
  EXPECT_EQ(Handle(Doc(" \tReadMemberCard\r\n", {"x", "1"})),
            Reply("200", "读卡成功", "M-9001", "2025-12-31", "李四", "1200", "s3cret-pw") + '\0');
  for (const std::string& request :
       {Doc("readmembercard", {"x", "1"}), Doc("", {"x", "1"}), std::string("<M><a/><b>1</b></M>"),
        Doc("IssueHand", {"x", "1"})}) {
    EXPECT_EQ(Handle(request), "") << request;
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_EQ(Log(), std::vector<std::string>{"收到消息: \r\n" + request});
  }
}

TEST_F(MemberHandler, MissingChildrenAndBadReadFlagEndTheRequestEvenWithoutDriver) {
  // Too few children, a read flag that is no integer (99999999999 overflows), an empty request and
  // an unclosed root each make Handle throw before any driver call, with or without a driver,
  // writing nothing and logging only the received message.
  const std::string cases[] = {
      Doc("WriteMemberCard", {"x", "C-1", "a", "b"}),
      Doc("WriteMemberCard", {}),
      Doc("ReadMemberCard", {"x"}),
      Doc("ReadMemberCard", {"x", "yes"}),
      Doc("ReadMemberCard", {"x", ""}),
      Doc("ReadMemberCard", {"x", "1.0"}),
      Doc("ReadMemberCard", {"x", "99999999999"}),
      Doc(kPrint, {"x", "C-1"}),
      "",
      "<M type='ReadMemberCard'><a/><b>1</b>",
  };
  for (TBaseMember* installed :
       {static_cast<TBaseMember*>(&driver), static_cast<TBaseMember*>(nullptr)}) {
    MemberDriver = installed;
    for (const auto& request : cases) {
      EXPECT_THROW(Handle(request), std::exception) << request;
      EXPECT_TRUE(connection.written.empty());
      EXPECT_TRUE(driver.calls.empty()) << request;
      EXPECT_EQ(Log(), std::vector<std::string>{"收到消息: \r\n" + request});
    }
  }
}

TEST_F(MemberHandler, DriverErrorEndsTheRequestWithoutReply) {
  // An exception from the driver passes out of Handle, so no reply is written and no result line
  // is logged.
  driver.raise = true;
  const std::string request = Doc("WriteMemberCard", {"x", "C-1", "a", "b", "c"});
  EXPECT_THROW(Handle(request), std::runtime_error);
  EXPECT_TRUE(connection.written.empty());
  EXPECT_EQ(Log(), std::vector<std::string>{"收到消息: \r\n" + request});
}

TEST_F(MemberHandler, WriteErrorIsSwallowedWithoutALogLine) {
  // A failing connection write is not raised out of Handle and adds nothing to the log after the
  // success line.
  connection.fail = true;
  const std::string request = Doc(kPrint, {"x", "C-1", "t"});
  EXPECT_NO_THROW(Handle(request));
  std::vector<std::string> expected = {"收到消息: \r\n" + request, "打印卡成功"};
  EXPECT_EQ(Log(), expected);
}
