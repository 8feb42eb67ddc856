// The real program under faults: a data folder it cannot write, a database
// that is missing, locked or no database, a missing encoder library, peers
// that reset, a kill -9 in the middle of a password save, and a stop while a
// card is being written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "config/SysOptionUnit.h"
#include "doorlock/OptionUnit.h"
#include "support/ServerProcess.h"
#include "support/TestSupport.h"

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kCardNo = 11712000101;  // 01-17 12h, building 00, floor 01, room 01

// Waits until pred holds; false when it still does not after the bound,
// which only keeps a broken server from hanging the suite.
bool WaitFor(const std::function<bool()>& pred, std::chrono::seconds bound = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

int ThreadCount(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// The lines a served IssueCard, ReadCard or EraseCard request writes when
// nothing goes wrong; any other entry reports a failure.
bool IsServiceLine(const std::string& entry) {
  static const char* const kPrefixes[] = {
      "收到消息: \r\n", "执行操作->",  "发卡成功,卡号为: CardNo = ", "房间(", "新建房间",
      "返回数据:",      "完成一次操作"};
  return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](const char* p) { return entry.rfind(p, 0) == 0; });
}

std::vector<std::string> FailureLines(const std::vector<std::string>& log) {
  std::vector<std::string> failures;
  for (const auto& e : log) {
    if (!IsServiceLine(e)) failures.push_back(e);
  }
  return failures;
}

struct Fault : ::testing::Test {
  TempDir dir;
  std::unique_ptr<ServerProcess> server;

  void WriteOptions(const std::string& doorlockOptions = "") {
    WriteFile(dir / "Option.ini",
              "[SysOption]\r\nDoorlockPortNo=0\r\n[DoorlockOption]\r\n" + doorlockOptions);
  }
  void Start(const std::map<std::string, std::string>& env = {}) {
    server = std::make_unique<ServerProcess>(dir.path(), env);
    ASSERT_TRUE(server->started()) << server->Stderr();
  }
  std::optional<std::string> Exchange(const std::string& request) {
    Client c(server->port());
    c.SendRequest(request);
    return c.ReadReply();
  }
  std::vector<std::string> Log() { return LogEntries(dir.path()); }
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    return Query(dir / "Client.db", sql);
  }
};

}  // namespace

// The program runs as root in CI, which writes anywhere: it is started
// under the unprivileged user instead, in a folder that user may read but
// not write.
TEST_F(Fault, ReadOnlyDataFolderServesEveryRequestAndLosesOnlyTheLog) {
  WriteOptions();
  CreateDatabase(dir / "Client.db");
  std::vector<std::string> args = {"--headless", "--dir", dir.path().string()};
  std::string program = DOORLOCK_PROGRAM;
  TempDir bin;
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // The build folder may lie where that user cannot reach: the program
    // and its encoder library are copied to a folder of their own.
    ASSERT_EQ(chmod(bin.path().c_str(), 0755), 0);
    const std::filesystem::path copy = bin.path() / std::filesystem::path(program).filename();
    std::filesystem::copy_file(program, copy);
    std::filesystem::copy_file(ENCODER_LIBRARY,
                               bin.path() / std::filesystem::path(ENCODER_LIBRARY).filename());
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", copy.string()});
    program = "/usr/bin/setpriv";
  } else {
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  }
  // The card stays in the encoder's memory: the folder takes no file.
  server = std::make_unique<ServerProcess>(program, args);
  ASSERT_TRUE(server->started()) << server->Stderr();

  EXPECT_EQ(Exchange(IssueCardRequest()), DoorResponse("200", "发卡成功", kCardNo));
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("200", "读卡成功", kCardNo));
  EXPECT_EQ(Exchange(EraseCardRequest()), DoorResponse("200", "注销卡成功 ", 0));
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("500", "读卡失败", 0));
  EXPECT_EQ(Exchange("not xml"), std::nullopt);
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_EQ(server->Stdout(), "门锁接口监听服务器已经启动...\n接口监听服务器已经停止。\n");
  chmod(dir.path().c_str(), 0700);
  // Every entry was lost, and nothing else appeared in the folder.
  EXPECT_TRUE(Log().empty());
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Client.db", "Option.ini"}));
}

// Each case: the fault in place before or after start-up, the lines the
// store's opening at start-up logs, and the repair.
TEST_F(Fault, UnusableDatabaseCostsOneLogLinePerOperationAndRecovers) {
  sqlite3* holder = nullptr;
  struct Case {
    const char* name;
    std::function<void()> before, after, repair;
    size_t startupLines;
  } cases[] = {
      {"missing", [] {}, [] {}, [&] { CreateDatabase(dir / "Client.db"); }, 1},
      {"locked by another process", [&] { CreateDatabase(dir / "Client.db"); },
       [&] {
         ASSERT_EQ(sqlite3_open((dir / "Client.db").c_str(), &holder), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
       },
       [&] {
         sqlite3_exec(holder, "commit", nullptr, nullptr, nullptr);
         sqlite3_close(holder);
         holder = nullptr;
       },
       0},
      {"not a database",
       [&] { WriteFile(dir / "Client.db", std::string(4096, 'x') + "not a database"); }, [] {},
       [&] {
         std::filesystem::remove(dir / "Client.db");
         CreateDatabase(dir / "Client.db");
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove_all(e.path());
    WriteOptions("UseNativeDoorlockDb=1\r\nSaveDoorlockRecord=1\r\n");
    c.before();
    Start({{"MF1SIM_CARD", (dir / "card.txt").string()}});
    c.after();

    // A new card (update, then insert, then the journal) and a copy (read,
    // insert, journal) while the database cannot be used: five operations.
    EXPECT_EQ(Exchange(IssueCardRequest("01")), DoorResponse("200", "发卡成功", kCardNo));
    EXPECT_EQ(Exchange(IssueCardRequest("02", "1")), DoorResponse("200", "发卡成功", 11712000102));
    const auto failures = FailureLines(Log());
    EXPECT_EQ(failures.size(), c.startupLines + 5) << ::testing::PrintToString(failures);
    for (const auto& f : failures) EXPECT_FALSE(f.empty());
    // The store never makes a database of its own.
    if (std::string(c.name) == "missing") {
      EXPECT_FALSE(std::filesystem::exists(dir / "Client.db"));
    }

    c.repair();
    EXPECT_EQ(Exchange(IssueCardRequest("03")), DoorResponse("200", "发卡成功", 11712000103));
    EXPECT_EQ(Exchange(IssueCardRequest("03", "1")), DoorResponse("200", "发卡成功", 11712000103));
    EXPECT_EQ(FailureLines(Log()), failures) << "no failure once the file can be used";
    EXPECT_EQ(Rows("select RoomNo from T_Room"),
              (std::vector<std::vector<std::string>>{{"000103"}}));
    EXPECT_EQ(Rows("select RoomNo, IsCopy from T_IssueCardRecord order by rowid"),
              (std::vector<std::vector<std::string>>{{"000103", "0"}, {"000103", "1"}}));
    EXPECT_EQ(server->Stop(), 0);
  }
}

TEST_F(Fault, MissingEncoderLibraryFailsEachOperationUntilTheFileIsThere) {
  const auto library = dir / "vendor" / "libMF1_Ostrel2009.so";
  WriteOptions("EncoderLibrary=" + library.string() + "\r\n");
  CreateDatabase(dir / "Client.db");
  Start({{"MF1SIM_CARD", (dir / "card.txt").string()}});

  EXPECT_EQ(Exchange(IssueCardRequest()), DoorResponse("500", "发卡失败", 0));
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("500", "读卡失败", 0));
  EXPECT_EQ(Exchange(EraseCardRequest()), DoorResponse("500", "注销卡失败 ", 0));
  const auto failures = FailureLines(Log());
  ASSERT_EQ(failures.size(), 5u) << ::testing::PrintToString(failures);
  // The driver's line naming the file for each operation, then the
  // handler's outcome ("房间(01)发卡失败" for the issue, a service line).
  const std::string unable = "Unable to load " + library.string() + ": ";
  EXPECT_EQ(failures[0].rfind(unable, 0), 0u) << failures[0];
  EXPECT_EQ(failures[1], failures[0]);
  EXPECT_EQ(failures[2], "读卡失败");
  EXPECT_EQ(failures[3], failures[0]);
  EXPECT_EQ(failures[4], "注销卡失败");
  const auto log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "房间(01)发卡失败"), log.end());

  // Put in place, the library is used without a restart.
  std::filesystem::create_directories(library.parent_path());
  std::filesystem::copy_file(ENCODER_LIBRARY, library);
  EXPECT_EQ(Exchange(IssueCardRequest()), DoorResponse("200", "发卡成功", kCardNo));
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("200", "读卡成功", kCardNo));
  EXPECT_EQ(server->Stop(), 0);
}

TEST_F(Fault, PeerResettingWhileSendingLeavesNoTrace) {
  WriteOptions();
  CreateDatabase(dir / "Client.db");
  Start();
  const int idle = ThreadCount(server->pid());
  for (size_t cut : {size_t{1}, size_t{40}, IssueCardRequest().size()}) {
    Client c(server->port());
    c.Send(IssueCardRequest().substr(0, cut));  // no 0x00 yet
    c.Reset();
  }
  // Accepted after the others, so their threads had started before it.
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("500", "读卡失败", 0));
  EXPECT_TRUE(WaitFor([&] { return ThreadCount(server->pid()) == idle; }));
  // Only the read was received: the cut requests left no entry.
  const auto log = Log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return e.rfind("收到消息: ", 0) == 0; }),
            1)
      << ::testing::PrintToString(log);
  EXPECT_EQ(log.front(), "收到消息: \r\n" + ReadCardRequest());
  EXPECT_EQ(server->Stop(), 0);
}

TEST_F(Fault, PeerResettingBeforeTheReplyCostsOneLogLine) {
  WriteOptions();
  CreateDatabase(dir / "Client.db");
  // The encoder takes its time, so the reply is written after the reset.
  Start({{"MF1SIM_DELAY_MS", "500"}, {"MF1SIM_CARD", (dir / "card.txt").string()}});
  {
    Client c(server->port());
    c.SendRequest(IssueCardRequest());
    c.Reset();
  }
  ASSERT_TRUE(WaitFor([&] {
    auto log = Log();
    return !log.empty() && log.back() == "完成一次操作";
  }));
  const auto log = Log();
  ASSERT_EQ(log.size(), 7u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[3], "房间(01)发卡成功");
  // The write error's own description, and nothing else.
  EXPECT_TRUE(log[4] == "Connection reset by peer" || log[4] == "Broken pipe") << log[4];
  EXPECT_EQ(log[5].rfind("返回数据:<DoorResponse>", 0), 0u);
  // The server goes on.
  EXPECT_EQ(Exchange(ReadCardRequest()), DoorResponse("200", "读卡成功", kCardNo));
  EXPECT_EQ(server->Stop(), 0);
}

namespace {

// The save loop helper, its standard output read as it comes.
struct SaveLoop {
  pid_t pid = -1;
  int out = -1;

  explicit SaveLoop(const std::filesystem::path& ini) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execl(OPTION_SAVE_LOOP, OPTION_SAVE_LOOP, ini.c_str(), nullptr);
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
  }
  // Kills it and returns the number of the last save it began.
  unsigned long Kill() {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(out);
    unsigned long last = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) last = std::stoul(line);
    return last;
  }
};

// What a site wrote by hand: every value differs from its default, so that
// a file cut short cannot pass for it.
const std::string kHandWritten =
    "; site settings, kept by hand\r\n"
    "[SysOption]\r\nPassword=hand\r\nDoorlockPortNo=9100\r\nPolicePortNo=9101\r\nWriteLog=0\r\n"
    "[DoorlockOption]\r\nPortName=COM3\r\nSectorNo=5\r\nDelayMinutes=7\r\n";

// What is left after a kill while save n was under way: the settings of the
// old file or of the new one, whole.
void ExpectOldOrNew(const std::filesystem::path& ini, unsigned long n) {
  const std::string text = ReadFile(ini);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("; site settings, kept by hand\r\n", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << text;
  TSysOption options(ini);
  options.Load();
  EXPECT_EQ(options.DoorlockPortNo, 9100);
  EXPECT_EQ(options.PolicePortNo, 9101);
  EXPECT_EQ(options.HandPortNo, 8886);
  EXPECT_FALSE(options.WriteLog);
  EXPECT_EQ(options.DelayMinutes, 7);
  EXPECT_EQ(options.PmsServer, "127.0.0.1");
  TOption lock(ini);
  lock.Load();
  EXPECT_EQ(lock.PortName(), "COM3");
  EXPECT_EQ(lock.SectorNo(), 5);
  // The password of the save under way, or of the one before it.
  if (!TSysOption::IsHashed(options.Password)) {
    EXPECT_EQ(options.Password, "hand");
    EXPECT_LE(n, 1u);
  } else {
    const bool current = options.PasswordMatches("pw-" + std::to_string(n));
    EXPECT_TRUE(current || (n > 1 && options.PasswordMatches("pw-" + std::to_string(n - 1))))
        << "save " << n << ": " << options.Password;
  }
}

}  // namespace

// The helper is killed right after each file event of its first two saves in
// turn (the first from the hand-written file, the second over a complete
// one), and at random moments, hashing included.
TEST_F(Fault, KillDuringPasswordSaveLeavesTheOldOrTheNewFile) {
  const auto ini = dir / "Option.ini";
  // How many file events the first two saves make.
  WriteFile(ini, kHandWritten);
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  const uint32_t kEvents = IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE |
                           IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), kEvents), 0);
  auto drain = [&] {
    size_t events = 0;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;
           p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        ++events;
    }
    return events;
  };
  size_t perTwoSaves = 0;
  {
    SaveLoop loop(ini);
    std::string seen;
    char c;
    // Until the third save begins.
    while (seen.find("3\n") == std::string::npos && read(loop.out, &c, 1) == 1) seen += c;
    loop.Kill();
    perTwoSaves = drain();
  }
  ASSERT_GT(perTwoSaves, 20u);

  const size_t kKills = 40, kRandomKills = 12;
  std::mt19937 random(20240115);
  for (size_t i = 0; i < kKills + kRandomKills; ++i) {
    WriteFile(ini, kHandWritten);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path() != ini) std::filesystem::remove(e.path());  // temporary files of killed saves
    drain();
    SaveLoop loop(ini);
    if (i < kKills) {
      const size_t target = 1 + i * perTwoSaves / kKills;
      size_t events = 0;
      while (events < target) {
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        events += drain();
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 400000));
    }
    const unsigned long n = loop.Kill();
    SCOPED_TRACE("kill " + std::to_string(i) + " during save " + std::to_string(n));
    ExpectOldOrNew(ini, n);
    if (HasFailure()) break;
  }
  close(watch);
}

TEST_F(Fault, StopWithOpenConnectionsAndACardBeingWrittenEndsCleanly) {
  WriteOptions();
  CreateDatabase(dir / "Client.db");
  // The encoder call outlasts any wait of the stop by far.
  Start({{"MF1SIM_DELAY_MS", "120000"}});
  Client idle(server->port());
  idle.Send("<Request");
  Client busy(server->port());
  busy.SendRequest(IssueCardRequest());
  ASSERT_TRUE(WaitFor([&] {
    auto log = Log();
    return std::find(log.begin(), log.end(), "执行操作->") != log.end();
  }));
  std::this_thread::sleep_for(200ms);  // into the encoder's call

  const auto stopAt = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(server->pid(), SIGTERM), 0);
  siginfo_t info{};
  auto exited = [&] {
    info = {};
    return waitid(P_PID, static_cast<id_t>(server->pid()), &info, WEXITED | WNOHANG | WNOWAIT) ==
               0 &&
           info.si_pid == server->pid();
  };
  // The listener gives up on the encoder's thread after its 5 s wait; the
  // bound here only tells that from waiting for the call (120 s).
  ASSERT_TRUE(WaitFor(exited, 60s)) << "the stop waited for the encoder";
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 60s);
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_EQ(server->Stdout(), "门锁接口监听服务器已经启动...\n接口监听服务器已经停止。\n");
  EXPECT_TRUE(idle.ServerClosed());
  EXPECT_EQ(busy.ReadReply(), std::nullopt);
}
