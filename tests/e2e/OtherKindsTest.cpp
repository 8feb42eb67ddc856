// The shell run as the police, member-card and hand-card kinds, over real
// TCP, with the test drivers of tests/kindserver steered through files in the
// data folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/ServerProcess.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

// The values handed to the server's --kind option; the tests show which one gives the police
// start-up line, the member-card replies and the hand-card replies.
constexpr int kPolice = 2, kMember = 3, kHand = 4;

// Each test gets a fresh temporary data folder. Start launches one server process in it, and a
// test that calls Start again, after Stop, replaces that process.
struct KindServer : ::testing::Test {
  TempDir dir;
  std::unique_ptr<ServerProcess> server;

  void Start(int kind, bool withDriver = true) {
    // Each port is set to 0, and the tests then connect to whatever server->port() reports rather
    // than to a fixed number.
    WriteFile(dir / "Option.ini",
              "[SysOption]\r\nPolicePortNo=0\r\nMemberPortNo=0\r\nHandPortNo=0\r\n");
    // Present, so that the record store's start-up writes nothing to the log.
    CreateDatabase(dir / "Client.db");
    std::vector<std::string> args = {"--kind", std::to_string(kind), "--dir", dir.path().string()};
    // With --no-driver the server runs without the test driver, and the tests expect failure
    // replies: 500 codes, or the empty police document.
    if (!withDriver) args.push_back("--no-driver");
    server = std::make_unique<ServerProcess>(KIND_SERVER, args);
    // A fatal assertion in a void helper only leaves Start. The calling test goes on, and then
    // fails on the null server.
    ASSERT_TRUE(server->started()) << server->Stderr();
  }
  // One request on a connection of its own; the server closes it afterwards.
  std::optional<std::string> Exchange(const std::string& request) {
    // Each Exchange opens a new connection. A reply of nullopt is how the tests see "closed
    // without a reply".
    Client c(server->port());
    c.SendRequest(request);
    std::optional<std::string> reply = c.ReadReply();
    EXPECT_TRUE(c.ServerClosed()) << request;
    return reply;
  }
  std::vector<std::string> Log() { return LogEntries(dir.path()); }
  // Reads the bytes of every file whose extension is exactly ".LOG", undecoded. This lets a test
  // look for GBK bytes that Log() would not show as they are stored.
  std::string RawLog() {
    std::string raw;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().extension() == ".LOG") raw += ReadFile(e.path());
    return raw;
  }
  // The driver's calls so far, one a line; then forgotten.
  std::vector<std::string> TakeTrace() {
    std::vector<std::string> lines;
    // No trace file means the driver has not been called since the last TakeTrace.
    if (!std::filesystem::exists(dir / "driver-trace.txt")) return lines;
    std::string text = ReadFile(dir / "driver-trace.txt");
    // Removing the file means the next TakeTrace returns only the calls made after this one.
    std::filesystem::remove(dir / "driver-trace.txt");
    // Only lines ended by '\n' are kept, so a last fragment without one is dropped: "a\nb\n" gives
    // {"a","b"}, and "a\nb" gives {"a"}.
    for (size_t pos = 0, end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1)
      lines.push_back(text.substr(pos, end - pos));
    return lines;
  }
};

// Appends one NUL byte, the terminator the replies carry: the 33-character empty police document
// becomes the 34 bytes checked below.
std::string Nul(const std::string& text) {
  return text + std::string(1, '\0');
}

// The guest the driver hands out in the police tests. Its Chinese fields let the tests check how
// text is encoded on the wire and in the log.
const std::string kGuestXml =
    "<Guest><RoomNo>0101</RoomNo><EnterTime>2024-01-15 14:00:00</EnterTime>"
    "<IdCardTypeID>11</IdCardTypeID><IdCardNo>110101199001011234</IdCardNo><Name>张三丰</Name>"
    "<Nationality>汉族</Nationality><GenderID>1</GenderID><SalutationID>2</SalutationID>"
    "<CountryCode>CHN</CountryCode><ProvinceCode>110000</ProvinceCode>"
    "<Address>北京市东城区1号</Address><Birthday>1990-01-01</Birthday></Guest>";

std::string HandReply(const std::string& code, const std::string& message,
                      const std::string& handNo) {
  return Nul("<DoorResponse><RequestID></RequestID><ResultCode>" + code +
             "</ResultCode><ResultMessage>" + message + "</ResultMessage><HandNo>" + handNo +
             "</HandNo></DoorResponse>");
}

// The member reply always carries all eight elements in this order. Defaults are empty, so a
// failure reply compares as blank elements.
std::string MemberReply(const std::string& code, const std::string& message,
                        const std::string& cardNo = "", const std::string& expire = "",
                        const std::string& guest = "", const std::string& score = "",
                        const std::string& password = "") {
  return Nul("<DoorResponse><RequestID></RequestID><ResultCode>" + code +
             "</ResultCode><ResultMessage>" + message + "</ResultMessage><CardNo>" + cardNo +
             "</CardNo><ExpireDate>" + expire + "</ExpireDate><GuestName>" + guest +
             "</GuestName><Score>" + score + "</Score><Password>" + password +
             "</Password></DoorResponse>");
}

// Builds a <Member> with `children` children counting <Id>, taking at most four more from values.
// MemberDoc("WriteMemberCard", 5) holds Id, CardNo, A, B and C, and with 4 the C is left out. A
// Channel comes on top of these. The type is single-quoted, so a type holding '"' stays part of
// the value.
std::string MemberDoc(const std::string& type, int children, const std::string& channel = "") {
  std::string doc = "<Member type='" + type + "'><Id>0</Id>";
  const char* values[] = {"<CardNo>C-1001</CardNo>", "<A>甲</A>", "<B>b</B>", "<C></C>"};
  for (int i = 1; i < children && i <= 4; ++i) doc += values[i - 1];
  if (!channel.empty()) doc += "<Channel>" + channel + "</Channel>";
  return doc + "</Member>";
}

}  // namespace

TEST_F(KindServer, PoliceWithoutDriverAnswersTheEmptyDocumentToAnything) {
  Start(kPolice, false);
  const std::string empty = "<PoliceResponse></PoliceResponse>";
  // Pins the length of the empty document, so that the 34-byte reply is this document plus exactly
  // one NUL.
  ASSERT_EQ(empty.size(), 33u);
  // The four requests are a well-formed request, text that is not XML, nothing at all, and bytes
  // that are not valid UTF-8.
  for (const std::string& request :
       {std::string("<Request type=\"Guest\"/>"), std::string("not xml"), std::string(""),
        std::string("<a>\xC0\xAF</a>")}) {
    std::optional<std::string> reply = Exchange(request);
    ASSERT_TRUE(reply) << request;
    EXPECT_EQ(reply->size(), 34u);
    EXPECT_EQ(*reply, Nul(empty));
  }
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_EQ(server->Stdout(), "公安接口监听服务器已经启动...\n接口监听服务器已经停止。\n");
  std::vector<std::string> log = Log();
  // Two entries per request, the arrival and the answer, over four requests.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0], "收到消息: \r\n<Request type=\"Guest\"/>");
  EXPECT_EQ(log[1], "返回结果: \r\n" + empty);
  // Malformed UTF-8 arrives as the empty text and is answered all the same.
  EXPECT_EQ(log[6], "收到消息: \r\n");
  EXPECT_EQ(log[7], "返回结果: \r\n" + empty);
}

TEST_F(KindServer, PoliceGuestTravelsAsUtf8AndIsLoggedInGbk) {
  Start(kPolice);
  EXPECT_EQ(Exchange("<Request/>"), Nul("<PoliceResponse>" + kGuestXml + "</PoliceResponse>"));
  server->Stop();
  // The name as the UTF-8 bytes sent on the wire; gbkName holds the same name as the bytes
  // expected in the GBK log.
  const std::string utf8Name = "\xE5\xBC\xA0\xE4\xB8\x89\xE4\xB8\xB0";  // 张三丰
  const std::string gbkName = "\xD5\xC5\xC8\xFD\xB7\xE1";
  const std::string raw = RawLog();
  EXPECT_NE(raw.find("<Name>" + gbkName + "</Name>"), std::string::npos);
  // The UTF-8 form must appear nowhere in the raw log files.
  EXPECT_EQ(raw.find(utf8Name), std::string::npos);
  std::vector<std::string> expected = {
      "收到消息: \r\n<Request/>",
      "返回结果: \r\n<PoliceResponse>" + kGuestXml + "</PoliceResponse>"};
  // Read through Log, the same two entries compare equal to the UTF-8 literals.
  EXPECT_EQ(Log(), expected);
}

TEST_F(KindServer, PoliceGuestWithoutGenderClosesWithoutReply) {
  Start(kPolice);
  // A blank GenderID makes the driver's guest unusable, so the server closes the connection, and
  // the trace shows one GetGuest call.
  WriteFile(dir / "guest.txt", "GenderID=\n");
  EXPECT_EQ(Exchange("<Request/>"), std::nullopt);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"GetGuest()=guest"});
  // A driver without a guest is no error.
  WriteFile(dir / "guest.txt", "none\n");
  EXPECT_EQ(Exchange("<Request/>"), Nul("<PoliceResponse></PoliceResponse>"));
  server->Stop();
  std::vector<std::string> log = Log();
  // The failed request logs only its arrival, so three entries in all.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "收到消息: \r\n<Request/>");
  EXPECT_EQ(log[1], "收到消息: \r\n<Request/>");
  EXPECT_EQ(log[2], "返回结果: \r\n<PoliceResponse></PoliceResponse>");
}

// Runs every kind in the same folder. After each stop Client.db is removed, so the next Start
// creates it afresh.
TEST_F(KindServer, EveryKindClosesAfterOneRequest) {
  struct Case {
    int kind;
    std::string request;
  } cases[] = {{kPolice, "<Request/>"},
               {kMember, "<Member type='ReadMemberCard'><Id/><Flag>1</Flag></Member>"},
               {kHand, "<Hand type=\"ReadHand\"/>"}};
  for (const auto& c : cases) {
    Start(c.kind);
    Client client(server->port());
    // Two requests back to back: only the first is read and answered.
    client.Send(Nul(c.request) + Nul(c.request));
    EXPECT_TRUE(client.ReadReply()) << c.kind;
    EXPECT_TRUE(client.ServerClosed()) << c.kind;
    // An unknown type (or a failed request) closes without a reply.
    EXPECT_EQ(Exchange("<Request type=\"Nothing\"/>").has_value(), c.kind == kPolice);
    server->Stop();
    std::filesystem::remove(dir / "Client.db");
  }
}

TEST_F(KindServer, HandTypeIsTrimmedButKeepsItsLetterCase) {
  Start(kHand);
  // The hand number the driver hands back on a read.
  WriteFile(dir / "hand-no", "A-0815");
  // The space and tab around the type are trimmed. Only the exact letter case ReadHand is
  // recognised, as the next two requests show.
  EXPECT_EQ(Exchange("<Hand type=\" \tReadHand \"><No>9</No></Hand>"),
            HandReply("200", "读手牌卡成功", "A-0815"));
  EXPECT_EQ(Exchange("<Hand type=\"readhand\"/>"), std::nullopt);
  EXPECT_EQ(Exchange("<Hand type=\"READHAND\"/>"), std::nullopt);
  // The driver gets an empty number and nothing from the request.
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"ReadHand()=1"});
  server->Stop();
  std::vector<std::string> log = Log();
  // Thirteen entries over the three requests, with the read's success line third and the unknown
  // type's empty response followed by the end-of-operation line.
  ASSERT_EQ(log.size(), 13u);
  EXPECT_EQ(log[2], "读手牌成功，卡号为：A-0815");
  // The unknown type logs its never-sent empty response.
  EXPECT_EQ(log[7],
            "返回数据:<DoorResponse><RequestID></RequestID><ResultCode></ResultCode>"
            "<ResultMessage></ResultMessage><HandNo></HandNo></DoorResponse>");
  EXPECT_EQ(log[8], "完成一次操作");
}

TEST_F(KindServer, HandFailuresAnswer500WithTheTrailingBlankOfErase) {
  Start(kHand);
  // While this file exists, the driver reports failure.
  WriteFile(dir / "driver-fails", "");
  // The erase message ends in a blank in both outcomes.
  EXPECT_EQ(Exchange("<Hand type=\"EraseHand\"/>"), HandReply("500", "注销手牌失败 ", ""));
  EXPECT_EQ(Exchange("<Hand type=\"ReadHand\"/>"), HandReply("500", "读手牌卡失败", ""));
  // A failed issue still answers with the number the driver left.
  EXPECT_EQ(Exchange("<Hand type=\"IssueHand\"/>"), HandReply("500", "发手牌卡失败", "A008"));
  std::filesystem::remove(dir / "driver-fails");
  EXPECT_EQ(Exchange("<Hand type=\"EraseHand\"/>"), HandReply("200", "注销手牌成功 ", "A008"));
  EXPECT_EQ(Exchange("<Hand type=\"IssueHand\"/>"), HandReply("200", "写手牌卡成功", "A008"));
  server->Stop();
  std::vector<std::string> log = Log();
  // The log lines differ from the reply messages ("读手牌失败" against "读手牌卡失败"); each outcome is
  // logged once.
  for (const char* line :
       {"注销手牌失败", "读手牌失败", "发手牌失败", "注销手牌成功", "写手牌卡成功"}) {
    EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << line;
  }
  // Without a driver: the failure reply with an empty hand number.
  Start(kHand, false);
  EXPECT_EQ(Exchange("<Hand type=\"EraseHand\"/>"), HandReply("500", "注销手牌失败 ", ""));
  EXPECT_EQ(Exchange("<Hand type=\"IssueHand\"/>"), HandReply("500", "发手牌卡失败", ""));
}

TEST_F(KindServer, MemberChildCountsAndChannels) {
  Start(kMember);
  // Too few children: no reply and no driver call.
  EXPECT_EQ(Exchange(MemberDoc("WriteMemberCard", 4)), std::nullopt);
  EXPECT_EQ(Exchange(MemberDoc("ReadMemberCard", 1)), std::nullopt);
  EXPECT_EQ(Exchange("<Member type='ReadMemberCard'><Id/><Flag>one</Flag></Member>"), std::nullopt);
  EXPECT_EQ(Exchange(MemberDoc("PrintMemberCard\"", 2)), std::nullopt);
  EXPECT_TRUE(TakeTrace().empty());

  // With no Channel, the driver receives -1. The empty <C></C> reaches it as the empty fourth
  // argument.
  EXPECT_EQ(Exchange(MemberDoc("WriteMemberCard", 5)), MemberReply("200", "写卡成功", "C-1001"));
  EXPECT_EQ(Exchange(MemberDoc("WriteMemberCard", 5, "11")),
            MemberReply("200", "写卡成功", "C-1001"));
  // A channel that is not an integer falls back to -1, just as a missing one does.
  EXPECT_EQ(Exchange(MemberDoc("WriteMemberCard", 5, "word")),
            MemberReply("200", "写卡成功", "C-1001"));
  std::vector<std::string> expected = {"WriteMemberCard(C-1001,甲,b,,-1)=1",
                                       "WriteMemberCard(C-1001,甲,b,,11)=1",
                                       "WriteMemberCard(C-1001,甲,b,,-1)=1"};
  EXPECT_EQ(TakeTrace(), expected);

  // Child 1 of a read is the flag (1 true, else false), child 2 the channel.
  Exchange("<Member type='ReadMemberCard'><Id/><Flag>1</Flag></Member>");
  Exchange("<Member type='ReadMemberCard'><Id/><Flag>0</Flag><Channel>11</Channel></Member>");
  // A flag of 2 reads as false, and a channel of "x" as -1.
  Exchange("<Member type='ReadMemberCard'><Id/><Flag>2</Flag><Channel>x</Channel></Member>");
  expected = {"ReadMemberCard(true,[],-1)=1", "ReadMemberCard(false,[],11)=1",
              "ReadMemberCard(false,[],-1)=1"};
  EXPECT_EQ(TakeTrace(), expected);
  server->Stop();
  std::vector<std::string> log = Log();
  // One success line per write, so three.
  EXPECT_EQ(std::count(log.begin(), log.end(), "写卡成功,卡号为:C-1001"), 3);
}

TEST_F(KindServer, MemberPrintTypeNeedsItsQuote) {
  Start(kMember);
  const std::string body = "<Id/><CardNo>88888888</CardNo><Text>当前消费:100</Text></Member>";
  // The single-quoted value and the &quot; entity both give the type PrintMemberCard", which is
  // recognised; the plain PrintMemberCard is not.
  EXPECT_EQ(Exchange("<Member type='PrintMemberCard\"'>" + body), MemberReply("200", "打印卡成功"));
  EXPECT_EQ(Exchange("<Member type=\"PrintMemberCard&quot;\">" + body),
            MemberReply("200", "打印卡成功"));
  EXPECT_EQ(Exchange("<Member type=\"PrintMemberCard\">" + body), std::nullopt);
  std::vector<std::string> expected = {"PrintMemberCard(88888888,当前消费:100)=1",
                                       "PrintMemberCard(88888888,当前消费:100)=1"};
  EXPECT_EQ(TakeTrace(), expected);
  server->Stop();
  std::vector<std::string> log = Log();
  // The unrecognised print request logs its arrival and nothing else.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4], "收到消息: \r\n<Member type=\"PrintMemberCard\">" + body);
}

TEST_F(KindServer, MemberReadAnswersEightElementsWithThePasswordLastAndUnlogged) {
  Start(kMember);
  const std::string request = "<Member type=\"ReadMemberCard\"><Id/><Flag>1</Flag></Member>";
  // The password is part of the reply, yet it must never reach the log (checked at the end).
  EXPECT_EQ(Exchange(request),
            MemberReply("200", "读卡成功", "M0001", "2025-12-31", "李四", "1200", "pw-8765"));
  WriteFile(dir / "driver-fails", "");
  // A failed read answers none of what the driver left.
  EXPECT_EQ(Exchange(request), MemberReply("500", "读卡失败"));
  server->Stop();
  std::vector<std::string> expected = {"收到消息: \r\n" + request, "读卡成功，卡号为：M0001",
                                       "收到消息: \r\n" + request, "读卡失败"};
  EXPECT_EQ(Log(), expected);
  EXPECT_EQ(RawLog().find("pw-8765"), std::string::npos);
}

TEST_F(KindServer, MemberWithoutDriverFailsButEchoesTheWrittenCardNumber) {
  Start(kMember, false);
  // Even without a driver, the failure reply carries back the card number taken from the request.
  EXPECT_EQ(Exchange(MemberDoc("WriteMemberCard", 5)), MemberReply("500", "写卡失败", "C-1001"));
  EXPECT_EQ(Exchange(MemberDoc("ReadMemberCard", 2)), std::nullopt);  // child 1 is no integer
  // The element names play no part: under any root, the second child holding 1 serves as the flag,
  // and the read is tried and fails.
  EXPECT_EQ(Exchange("<M type='ReadMemberCard'><a/><b>1</b></M>"), MemberReply("500", "读卡失败"));
  EXPECT_EQ(Exchange(MemberDoc("PrintMemberCard\"", 3)), MemberReply("500", "打印卡失败"));
  // Four children are still too few for a write, so no reply comes whether a driver is present or
  // not.
  EXPECT_EQ(Exchange(MemberDoc("WriteMemberCard", 4)), std::nullopt);
  server->Stop();
  std::vector<std::string> log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "写卡失败,卡号为:C-1001"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "读卡失败"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "打印卡失败"), 1);
}
