// The real program over real TCP, with the encoder stand-in and a real
// Client.db in a data folder of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "support/ServerProcess.h"
#include "support/TestSupport.h"

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kCardNo = 11712000101;  // 01-17 12h, building 00, floor 01, room 01

struct Server : ::testing::Test {
  TempDir dir;
  std::unique_ptr<ServerProcess> server;

  // Port 0 makes the server take a free port; the extra door-lock options are appended under
  // [DoorlockOption].
  void Start(const std::string& doorlockOptions = "", std::map<std::string, std::string> env = {}) {
    WriteFile(dir / "Option.ini",
              "[SysOption]\r\nDoorlockPortNo=0\r\n[DoorlockOption]\r\n" + doorlockOptions);
    if (!std::filesystem::exists(dir / "Client.db")) CreateDatabase(dir / "Client.db");
    // The card and trace files live in the test's folder; emplace keeps a caller's own value for
    // either key.
    env.emplace("MF1SIM_CARD", (dir / "card.txt").string());
    env.emplace("MF1SIM_TRACE", (dir / "trace.txt").string());
    server = std::make_unique<ServerProcess>(dir.path(), env);
    ASSERT_TRUE(server->started()) << server->Stderr();
  }
  Client Connect() { return Client(server->port()); }
  // Opens a new connection for each request and reads a single reply.
  std::optional<std::string> Exchange(const std::string& request) {
    Client c = Connect();
    c.SendRequest(request);
    return c.ReadReply();
  }
  std::vector<std::string> Log() { return LogEntries(dir.path()); }
  std::vector<std::vector<std::string>> Rows(const std::string& sql) { return Query(dir / "Client.db", sql); }
};

}  // namespace

TEST_F(Server, StartsAndStopsWithItsMessagesAndFiles) {
  Start();
  EXPECT_EQ(server->Stop(), 0);
  // Standard output holds only the pane's two lines; the port line goes to standard error.
  EXPECT_EQ(server->Stdout(), "门锁接口监听服务器已经启动...\n接口监听服务器已经停止。\n");
}

TEST_F(Server, IssueReadEraseRoundTripWithExactBytes) {
  Start();
  Client c = Connect();
  c.SendRequest(IssueCardRequest());
  EXPECT_EQ(c.ReadReply(), DoorResponse("200", "发卡成功", kCardNo));
  // Without the keep flag, the server closes right after its reply.
  EXPECT_TRUE(c.ServerClosed());

  auto read = Exchange(ReadCardRequest());
  EXPECT_EQ(read, DoorResponse("200", "读卡成功", kCardNo));
  // The Chinese message travels as UTF-8.
  EXPECT_NE(read->find("\xE8\xAF\xBB\xE5\x8D\xA1\xE6\x88\x90\xE5\x8A\x9F"), std::string::npos);

  EXPECT_EQ(Exchange(EraseCardRequest()), DoorResponse("200", "注销卡成功 ", 0));
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("500", "读卡失败", 0));
}

TEST_F(Server, LogLinesOfAnIssueInOrderAndInGbk) {
  Start();
  const std::string request = IssueCardRequest();
  ASSERT_TRUE(Exchange(request));
  server->Stop();
  std::vector<std::string> expected = {
      "收到消息: \r\n" + request,
      "执行操作->",
      "发卡成功,卡号为: CardNo = " + std::to_string(kCardNo),
      "房间(01)发卡成功",
      "返回数据:" + DoorResponse("200", "发卡成功", kCardNo).substr(0, DoorResponse("200", "发卡成功", kCardNo).size() - 1),
      "完成一次操作",
  };
  EXPECT_EQ(Log(), expected);
  // The file itself is GBK: 完成 is CD EA B3 C9.
  std::string raw;
  // Reads the raw bytes of the folder's .LOG file, the last one listed if there are several.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().extension() == ".LOG") raw = ReadFile(e.path());
  EXPECT_NE(raw.find("\xCD\xEA\xB3\xC9\xD2\xBB\xB4\xCE\xB2\xD9\xD7\xF7\r\n"), std::string::npos);
}

TEST_F(Server, RequestSizeLimit) {
  Start();
  // Padding inside the document keeps it valid XML of the exact size.
  auto sized = [](size_t size) {
    std::string head = "<Request type=\"ReadCard\">", tail = "</Request>";
    return head + std::string(size - head.size() - tail.size(), ' ') + tail;
  };
  Client ok = Connect();
  // 16384 bytes is kMaxRequestBytes, the most the connection accepts before a 0x00; the blank
  // ReadCard finds no card.
  ok.SendRequest(sized(16384));
  EXPECT_EQ(ok.ReadReply(), DoorResponse("500", "读卡失败", 0));

  Client tooLong = Connect();
  // One byte over the limit: the read fails and the connection closes without a reply.
  tooLong.SendRequest(sized(16385));
  EXPECT_EQ(tooLong.ReadReply(), std::nullopt);
  // And the server still serves.
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("500", "读卡失败", 0));
}

TEST_F(Server, RequestsThatGetNoReply) {
  Start();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"invalid UTF-8", "<Request type=\"ReadCard\">\xC0\xAF</Request>"},
      {"surrogate", "<Request type=\"ReadCard\">\xED\xA0\x80</Request>"},
      {"not XML", "ReadCard"},
      {"empty", ""},
      {"unknown type", "<Request type=\"readcard\"/>"},
      {"missing child", "<Request type=\"IssueCard\"><a/><b/><c/></Request>"},
      {"bad date", IssueCardRequest("01", "0", "", "2024-02-30")},
  };
  // Each case gets a new connection, since a request that gets no reply may also end its
  // connection.
  for (const auto& c : cases) {
    Client client = Connect();
    client.SendRequest(c.bytes);
    EXPECT_EQ(client.ReadReply(), std::nullopt) << c.what;
  }
  // Four-byte UTF-8 is accepted.
  EXPECT_EQ(Exchange("<Request type=\"ReadCard\">\xF0\x9F\x98\x80</Request>"),
            DoorResponse("500", "读卡失败", 0));
  server->Stop();
  auto log = Log();
  // The unknown type still logs its never-sent response.
  auto it = std::find(log.begin(), log.end(),
                      "返回数据:<DoorResponse><RequestID></RequestID><ResultCode></ResultCode>"
                      "<ResultMessage></ResultMessage><CardNo>0</CardNo></DoorResponse>");
  EXPECT_NE(it, log.end());
  EXPECT_EQ(std::count(log.begin(), log.end(), "收到消息: \r\n"), 3);  // invalid UTF-8 twice, empty once
}

TEST_F(Server, TypeIsTrimmedAndItsAttributeNameMatchedWithoutCase) {
  Start();
  // The upper-case TYPE checks that the attribute name matches without case; the value's leading
  // space and tab and its trailing space must be trimmed.
  EXPECT_EQ(Exchange("<Request TYPE=\" \tReadCard \"/>"), DoorResponse("500", "读卡失败", 0));
}

TEST_F(Server, CloseAndKeepRules) {
  Start();
  {
    // Two requests back to back on an unkept connection: only the first is answered.
    Client c = Connect();
    c.Send(ReadCardRequest() + '\0' + ReadCardRequest() + '\0');
    // Only the first reply comes; the server closes before reading the second request, which is
    // already buffered.
    EXPECT_EQ(c.ReadReply(), DoorResponse("500", "读卡失败", 0));
    EXPECT_TRUE(c.ServerClosed());
  }
  {
    // A connection that sends no 0x00 is neither answered nor closed.
    Client c = Connect();
    c.Send("<Request type=\"ReadCard\"/>");
    // ReadRequest waits for the 0x00 with no time limit, so 300 ms pass in silence.
    EXPECT_TRUE(c.Silent(300ms));
  }
  {
    // The keep flag keeps this connection and, later, others.
    Client c = Connect();
    // The third argument "1" sets the keep flag, which is process-wide.
    c.SendRequest(IssueCardRequest("01", "0", "1"));
    EXPECT_EQ(c.ReadReply(), DoorResponse("200", "发卡成功", kCardNo));
    c.SendRequest(ReadCardRequest());
    EXPECT_EQ(c.ReadReply(), DoorResponse("200", "读卡成功", kCardNo));
    // An unknown type on a kept connection: no reply, still open.
    c.SendRequest("<Request type=\"Nothing\"/>");
    c.SendRequest(ReadCardRequest());
    EXPECT_EQ(c.ReadReply(), DoorResponse("200", "读卡成功", kCardNo));
    // A handler error closes even a kept connection.
    c.SendRequest("not xml");
    EXPECT_EQ(c.ReadReply(), std::nullopt);
  }
  {
    Client other = Connect();
    other.SendRequest(ReadCardRequest());
    // This new connection stays open after its reply because the flag set earlier is still on;
    // "False" then clears it, and the next reply closes the connection.
    EXPECT_EQ(other.ReadReply(), DoorResponse("200", "读卡成功", kCardNo));
    other.SendRequest(IssueCardRequest("01", "0", "False"));
    EXPECT_EQ(other.ReadReply(), DoorResponse("200", "发卡成功", kCardNo));
    EXPECT_TRUE(other.ServerClosed());
  }
}

TEST_F(Server, RecordsInClientDb) {
  Start("UseNativeDoorlockDb=1\r\nSaveDoorlockRecord=1\r\nDelayMinutes=10\r\n");
  // A room number that is not an integer fails the issue but still writes a journal row with card
  // number 0.
  ASSERT_EQ(Exchange(IssueCardRequest("0'1")), DoorResponse("500", "发卡失败", 0));  // not an integer
  ASSERT_EQ(Exchange(IssueCardRequest("01")), DoorResponse("200", "发卡成功", kCardNo));
  ASSERT_EQ(Exchange(IssueCardRequest("01", "1")), DoorResponse("200", "发卡成功", kCardNo));
  server->Stop();

  auto rooms = Rows("select RoomNo, LastCheckInTime from T_Room");
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0][0], "000101");
  auto journal = Rows(
      "select RegisterId, CardNo, RoomNo, CardType, LastCheckInTime, CheckInTime, CheckOutTime,"
      " IsCopy, GuestName from T_IssueCardRecord order by rowid");
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(journal[0][1], "0");
  EXPECT_EQ(journal[0][2], "00010'1");  // the quote is data, not SQL
  EXPECT_EQ(journal[1][1], std::to_string(kCardNo));
  EXPECT_EQ(journal[1][5].substr(0, 19), "2024-01-15 13:50:00");
  EXPECT_EQ(journal[1][6].substr(0, 19), "2024-01-17 12:00:00");
  EXPECT_EQ(journal[1][8], "张三");
  // The copy carries the new card's start of validity.
  EXPECT_EQ(journal[2][4], journal[1][4]);
  EXPECT_EQ(journal[2][4], rooms[0][1]);
  EXPECT_EQ(journal[2][7], "1");
}

TEST_F(Server, TwoIssuesAtOnceReachTheEncoderOneAfterTheOther) {
  Start("", {{"MF1SIM_DELAY_MS", "300"}});
  auto issue = [&] { return Exchange(IssueCardRequest()); };
  auto a = std::async(std::launch::async, issue);
  auto b = std::async(std::launch::async, issue);
  EXPECT_EQ(a.get(), DoorResponse("200", "发卡成功", kCardNo));
  EXPECT_EQ(b.get(), DoorResponse("200", "发卡成功", kCardNo));
  // The trace must show no overlap and exactly one line per issue.
  std::string trace = ReadFile(dir / "trace.txt");
  EXPECT_EQ(trace.find("OVERLAP"), std::string::npos) << trace;
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 2);
}

TEST_F(Server, StopClosesOpenConnections) {
  Start();
  // A partial request leaves the connection's thread blocked in ReadRequest.
  Client idle = Connect();
  idle.Send("<Request");
  EXPECT_TRUE(idle.Silent(100ms));
  // Stop interrupts that read by shutting the socket down, so the thread ends and the client sees
  // the close.
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_TRUE(idle.ServerClosed());
}

TEST_F(Server, PortInUseIsOneClearLineAndStatusOne) {
  Start();
  // Points the config at the port the running server holds, so a second program started headless
  // cannot bind it.
  WriteFile(dir / "Option.ini", "[SysOption]\r\nDoorlockPortNo=" + std::to_string(server->port()) + "\r\n");
  std::string out, err;
  EXPECT_EQ(RunProgram({"--headless", "--dir", dir.path().string()}, &out, &err), 1);
  // Standard error holds exactly the system_error text from TTcpListener::Start and no port line,
  // since the headless Run returns before printing it.
  EXPECT_EQ(err, "cannot listen on port " + std::to_string(server->port()) + ": Address already in use\n");
}
