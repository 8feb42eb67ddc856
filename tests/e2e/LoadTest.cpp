// A bounded load on the real program: 200 clients at once, 50 requests each,
// issue, read and erase mixed. The encoder holds one card, so a read may
// find any card that was written or none; every other reply is fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <unordered_set>

#include "support/ServerProcess.h"
#include "support/TestSupport.h"

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr int kClients = 200;
constexpr int kRequestsPerClient = 50;

int ThreadCount(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

int DescriptorCount(pid_t pid) {
  std::error_code ec;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

bool WaitFor(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// Room codes 10 to 99, one per client in turn; the register id names the
// client and the request. Every other issue writes the keep flag (false, so
// that every connection still closes) while other threads read it.
std::string Room(int client) {
  return std::to_string(10 + client % 90);
}

std::string Issue(int client, int request) {
  return "<Request type=\"IssueCard\"><Id>0</Id><RegisterId>c" + std::to_string(client) + "-" +
         std::to_string(request) + "</RegisterId><Building>00</Building><Floor>01</Floor><Room>" +
         Room(client) +
         "</Room><Guest>张三</Guest><InDate>2024-01-15</InDate><InTime>14:00:00</InTime>"
         "<OutDate>2024-01-17</OutDate><OutTime>12:00:00</OutTime><Copy>0</Copy>" +
         std::string(request % 2 ? "" : "<Keep>0</Keep>") + "</Request>";
}

int64_t CardOf(const std::string& room) {
  return std::stoll(
      "11712"
      "0001" +
      room);
}

std::string Request(int client, int request) {
  switch ((client + request) % 3) {
    case 0:
      return Issue(client, request);
    case 1:
      return ReadCardRequest();
    default:
      return EraseCardRequest();
  }
}

std::string WithoutNul(const std::string& reply) {
  return reply.substr(0, reply.size() - 1);
}

}  // namespace

TEST(Load, TwoHundredClientsAtOnceAllServedAndAccountedFor) {
  TempDir dir;
  WriteFile(dir / "Option.ini",
            "[SysOption]\r\nDoorlockPortNo=0\r\n[DoorlockOption]\r\nSaveDoorlockRecord=1\r\n");
  CreateDatabase(dir / "Client.db");
  ServerProcess server(dir.path());
  ASSERT_TRUE(server.started()) << server.Stderr();

  // The idle counts once every kind of request has been served (the
  // encoder library is open from then on).
  const int idleThreads = ThreadCount(server.pid());
  for (const std::string& request : {Issue(0, -1), ReadCardRequest(), EraseCardRequest()}) {
    Client c(server.port());
    c.SendRequest(request);
    ASSERT_TRUE(c.ReadReply());
  }
  ASSERT_TRUE(WaitFor([&] { return ThreadCount(server.pid()) == idleThreads; }));
  const int idleDescriptors = DescriptorCount(server.pid());

  std::set<std::string> validReads = {DoorResponse("500", "读卡失败", 0)};
  for (int client = 0; client < kClients; ++client)
    validReads.insert(DoorResponse("200", "读卡成功", CardOf(Room(client))));
  const std::string erased = DoorResponse("200", "注销卡成功 ", 0);

  std::mutex mutex;
  std::vector<std::string> failures;
  std::vector<std::thread> clients;
  for (int client = 0; client < kClients; ++client) {
    clients.emplace_back([&, client] {
      for (int i = 0; i < kRequestsPerClient; ++i) {
        const std::string request = Request(client, i);
        std::optional<std::string> reply;
        try {
          Client c(server.port());
          c.SendRequest(request);
          reply = c.ReadReply();
        } catch (const std::exception& e) {
          reply = std::string("error: ") + e.what();
        }
        bool right;
        switch ((client + i) % 3) {
          case 0:
            right = reply == DoorResponse("200", "发卡成功", CardOf(Room(client)));
            break;
          case 1:
            right = reply && validReads.count(*reply);
            break;
          default:
            right = reply == erased;
        }
        if (!right) {
          std::lock_guard lock(mutex);
          failures.push_back(request + " -> " + reply.value_or("no reply"));
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " wrong replies, the first: " << failures[0];

  // The server is back to idle: every connection thread gone, every
  // descriptor closed.
  EXPECT_TRUE(WaitFor([&] { return ThreadCount(server.pid()) == idleThreads; }))
      << ThreadCount(server.pid()) << " threads, idle " << idleThreads;
  EXPECT_TRUE(WaitFor([&] { return DescriptorCount(server.pid()) == idleDescriptors; }))
      << DescriptorCount(server.pid()) << " descriptors, idle " << idleDescriptors;
  EXPECT_EQ(server.Stop(), 0);

  // One journal row for every issue, each exactly once.
  std::multiset<std::string> journal;
  for (const auto& row : Query(dir / "Client.db", "select RegisterId from T_IssueCardRecord"))
    journal.insert(row[0]);
  std::multiset<std::string> issued = {"c0--1"};
  for (int client = 0; client < kClients; ++client)
    for (int i = 0; i < kRequestsPerClient; ++i)
      if ((client + i) % 3 == 0)
        issued.insert("c" + std::to_string(client) + "-" + std::to_string(i));
  EXPECT_EQ(journal.size(), issued.size());
  EXPECT_TRUE(journal == issued);

  // Every log entry whole: each is one of the texts this load can produce,
  // with nothing of another entry mixed in.
  std::unordered_set<std::string> requests = {Issue(0, -1)};
  for (int client = 0; client < kClients; ++client)
    for (int i = 0; i < kRequestsPerClient; ++i) requests.insert(Request(client, i));
  std::set<std::string> fixed = {
      "执行操作->", "0",          "读卡失败0",    "读卡失败",
      "注销成功",   "注销卡成功", "完成一次操作", "返回数据:" + WithoutNul(erased)};
  for (const auto& r : validReads) fixed.insert("返回数据:" + WithoutNul(r));
  for (int client = 0; client < kClients; ++client) {
    const std::string room = Room(client), card = std::to_string(CardOf(room));
    fixed.insert("发卡成功,卡号为: CardNo = " + card);
    fixed.insert("房间(" + room + ")发卡成功");
    fixed.insert("读卡成功,卡号为: CardNo = " + card);
    fixed.insert("读卡成功，卡号为：" + card);
    fixed.insert("返回数据:" + WithoutNul(DoorResponse("200", "发卡成功", CardOf(room))));
  }
  // The encoder's card as the driver logs it after a read.
  const std::regex cardText(
      "1,\\d+,00,01,\\d\\d,\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,1,2024-01-17 12:00:00");
  const std::string received = "收到消息: \r\n";
  size_t done = 0, bad = 0;
  std::string firstBad;
  for (const std::string& entry : LogEntries(dir.path())) {
    const bool whole =
        fixed.count(entry) ||
        (entry.rfind(received, 0) == 0 && requests.count(entry.substr(received.size()))) ||
        std::regex_match(entry, cardText);
    if (!whole && bad++ == 0) firstBad = entry;
    if (entry == "完成一次操作") ++done;
  }
  EXPECT_EQ(bad, 0u) << "the first: " << firstBad;
  EXPECT_EQ(done, size_t{kClients} * kRequestsPerClient + 3);
}
