// Runs the load scenarios against the real program (headless, data folders
// of its own) and the baseline server in the same run, interleaved round by
// round, then the idle-connection measure, and prints one table.
//
//   bench_runner [--rounds 3] [--requests 20000] [--record-requests 400]
//                [--clients 16] [--idle 1000] [--out FILE] [--keep-data]
//                [--program OTHER_BUILD_OF_THE_SERVER]
//
// Exit status 0 when every reply was right, every journal row there and every
// server started and stopped; 1 otherwise. Goals not met are reported in the
// table, not in the status.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoadClient.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Reads the whole file as bytes. A file that cannot be opened yet gives an empty string, so the
// start-up poll in Server just tries again.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file's contents. The temporary stream is flushed and closed at the end of the
// statement.
void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Runs a program to its end with stdin from a file (or none) and returns its
// standard output; throws when it fails.
std::string RunToEnd(const std::vector<std::string>& argv, const fs::path& input = {}) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    // With an input file, the child's stdin is that file. A file that cannot be opened ends the
    // child with 126, which the parent reports like any other nonzero status.
    if (!input.empty()) {
      int fd = open(input.c_str(), O_RDONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 0);
    }
    // The child closes both pipe ends once stdout points at the write end, so the only write ends
    // left are the child's stdout and the parent's copy.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH, so argv[0] can be a bare name such as sqlite3. Exit status 127 means
    // it could not be run at all.
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent must close its own write end, or read would never return 0 and the loop would not
  // end.
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Waiting only after end-of-file means a child that prints more than the pipe holds is drained
  // rather than left blocked on a full pipe.
  waitpid(pid, &status, 0);
  // Anything but a normal exit with status 0 throws, with the raw waitpid status in the message.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed (status " + std::to_string(status) + ")");
  }
  return text;
}

std::string Sqlite(const fs::path& db, const std::string& sql) {
  std::string out = RunToEnd({"sqlite3", db.string(), sql});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A server process started like the tests start the program: headless, its
// output in files of its data folder, "listening on port N" awaited.
class Server {
 public:
  // Output goes to NAME.stdout and NAME.stderr in dir. The constructor returns only once the port
  // is known, so Port() is set on any Server that was constructed.
  Server(std::string name, const std::vector<std::string>& argv, const fs::path& dir)
      : name_(std::move(name)), dir_(dir) {
    const fs::path out = dir / (name_ + ".stdout"), err = dir / (name_ + ".stderr");
    pid_ = fork();
    if (pid_ == 0) {
      // O_TRUNC empties any earlier file of the same name, so a "listening" line from a previous
      // start in that folder cannot be matched.
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(o, 1);
      dup2(e, 2);
      // The MF1SIM_* variables are the ones the encoder simulator reads on every call (card file,
      // trace, forced failure, delay). They are cleared so a setting inherited from the runner's
      // environment cannot change the server's replies. The two display variables are cleared as
      // well.
      for (const char* v : {"MF1SIM_CARD", "MF1SIM_TRACE", "MF1SIM_FAIL", "MF1SIM_DELAY_MS",
                            "DISPLAY", "WAYLAND_DISPLAY"}) {
        unsetenv(v);
      }
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      // execv does no PATH search, so the program must be given as a path; this is why --program
      // is made absolute.
      execv(args[0], args.data());
      _exit(127);
    }
    // Polls the stderr file every 20 ms for up to 30 s, and the first match gives the port. For
    // example "listening on port 40123" sets port_ to 40123.
    const std::regex listening("listening on port (\\d+)");
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      std::smatch m;
      const std::string text = ReadText(err);
      if (std::regex_search(text, m, listening)) {
        port_ = static_cast<uint16_t>(std::stoi(m[1]));
        return;
      }
      int status;
      // A child that has already exited is reaped here and pid_ cleared. Because the constructor
      // then throws, the destructor never runs for this object.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error(name_ + " ended at start: " + text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error(name_ + " did not start listening");
  }

  // A server still running when the object goes away, for example after an exception, is killed
  // with SIGKILL and reaped.
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // SIGTERM, timed until the process has ended (seconds), and its exit
  // status; -1 s when it was still running after 30 s (it is then killed).
  double Stop(int* exitStatus = nullptr) {
    // With no process this returns -1 and leaves *exitStatus untouched.
    if (pid_ <= 0) return -1;
    const auto start = Clock::now();
    kill(pid_, SIGTERM);
    int status = 0;
    double seconds = -1;
    // Checks every 0.5 ms, so the measured stop time is precise to about that step.
    while (Clock::now() - start < std::chrono::seconds(30)) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (seconds < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    // A death by signal is reported the shell's way, as 128 plus the signal. For example, a
    // process killed by SIGKILL after the 30 s wait reports 137.
    if (exitStatus) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return seconds;
  }

  const std::string& Name() const { return name_; }
  uint16_t Port() const { return port_; }
  pid_t Pid() const { return pid_; }

 private:
  std::string name_;
  fs::path dir_;
  // Stays -1 whenever there is no process left to signal, which is what both Stop and the
  // destructor test.
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// A data folder for the real program: Option.ini with port 0, the log and
// the record switches as asked; Client.db from the schema by the sqlite3 shell.
fs::path MakeDataDir(const fs::path& base, const std::string& name, bool records,
                     bool writeLog = true) {
  // Both record switches follow records together. DoorlockPortNo=0 leaves the port to the program,
  // and Server reads the one it announces.
  fs::path dir = base / name;
  fs::create_directories(dir);
  const std::string on = records ? "1" : "0";
  WriteText(dir / "Option.ini", std::string("[SysOption]\r\nDoorlockPortNo=0\r\nWriteLog=") +
                                    (writeLog ? "1" : "0") +
                                    "\r\n[DoorlockOption]\r\nUseNativeDoorlockDb=" + on +
                                    "\r\nSaveDoorlockRecord=" + on + "\r\n");
  // The schema file becomes the sqlite3 shell's stdin, which creates Client.db and runs its
  // statements.
  RunToEnd({"sqlite3", (dir / "Client.db").string()}, DOORLOCK_SCHEMA);
  return dir;
}

// The program under test; --program names another build of it (to compare
// two builds against the same baseline).
std::string gProgram = DOORLOCK_PROGRAM;

// The real program runs headless, with --dir pointing at its own data folder.
std::unique_ptr<Server> StartReal(const std::string& name, const fs::path& dir) {
  return std::make_unique<Server>(
      name, std::vector<std::string>{gProgram, "--headless", "--dir", dir.string()}, dir);
}

// The baseline takes no arguments; its folder only holds its captured output.
std::unique_ptr<Server> StartBaseline(const std::string& name, const fs::path& dir) {
  fs::create_directories(dir);
  return std::make_unique<Server>(name, std::vector<std::string>{BASELINE_PROGRAM}, dir);
}

// One IssueCard with keep flag 0: writes the card the loads expect and makes
// sure the server closes connections. Throws when the reply is not right.
void Prime(const Server& server) {
  std::string error;
  // The reply must equal the expected text exactly. A connection failure or any other text throws,
  // with the error or the reply in the message.
  auto reply =
      loadtool::Exchange("127.0.0.1", server.Port(), loadtool::IssueCardRequest("0"), &error);
  if (!reply || *reply != loadtool::ExpectedReply("IssueCard")) {
    throw std::runtime_error(server.Name() +
                             " did not answer the first IssueCard: " + (reply ? *reply : error));
  }
}

// Sorts a copy. An odd count gives the middle value and an even count the mean of the two middle
// ones, e.g. {4,1,3,2} gives 2.5. An empty list gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One LoadResult per round for one server in one scenario, kept in round order.
struct Runs {
  std::vector<loadtool::LoadResult> results;
  long Errors() const {
    long e = 0;
    // A request counted neither good nor as an error also counts as wrong. For example 20000
    // requests, 19990 good and 4 errors give 4 + 6 = 10.
    for (const auto& r : results) e += r.errors + (r.requests - r.good - r.errors);
    return e;
  }
  long Good() const {
    long g = 0;
    for (const auto& r : results) g += r.good;
    return g;
  }
  // Median over the rounds of one figure picked by member pointer, such as &LoadResult::p99Us.
  double Median(double loadtool::LoadResult::*field) const {
    std::vector<double> v;
    for (const auto& r : results) v.push_back(r.*field);
    return ::Median(v);
  }
};

// Per round, the ratio of one target's figure to another's in that round.
double MedianRatio(const Runs& a, const Runs& b, double loadtool::LoadResult::*field) {
  // Rounds are paired by index up to the shorter list, and a round where b's figure is 0 is
  // skipped. For example a = {9000, 8000} and b = {10000, 0} req/s give the single ratio 0.9.
  std::vector<double> ratios;
  for (size_t i = 0; i < std::min(a.results.size(), b.results.size()); ++i) {
    const double d = b.results[i].*field;
    if (d > 0) ratios.push_back(a.results[i].*field / d);
  }
  return Median(ratios);
}

// Rounds to the given decimals, e.g. Fixed(0.456, 2) is "0.46".
std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Takes the text after ": " on the first "model name" line of /proc/cpuinfo, then adds the logical
// core count and the kernel release from uname.
std::string MachineLine() {
  std::string cpu;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname u{};
  uname(&u);
  return cpu + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores, Linux " +
         u.release;
}

struct Options {
  int rounds = 3;
  long requests = 20000;
  int clients = 16;
  int idle = 1000;
  // Each issue with the record switches on waits for two synced commits, so
  // that run gets fewer requests.
  long recordRequests = 400;
  // Empty means the table goes to stdout only.
  fs::path out;
  bool keepData = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // next() consumes the following argument as the option's value and throws when the option is
    // the last argument.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--rounds") {
      o.rounds = std::stoi(next());
    } else if (arg == "--requests") {
      o.requests = std::stol(next());
    } else if (arg == "--clients") {
      o.clients = std::stoi(next());
    } else if (arg == "--record-requests") {
      o.recordRequests = std::stol(next());
    } else if (arg == "--idle") {
      o.idle = std::stoi(next());
    } else if (arg == "--out") {
      o.out = next();
    } else if (arg == "--program") {
      // Made absolute because Server starts it with execv.
      gProgram = fs::absolute(next()).string();
    } else if (arg == "--keep-data") {
      o.keepData = true;
    } else {
      // Any unknown argument prints the usage and returns 2 before anything starts.
      std::cerr << "usage: bench_runner [--rounds N] [--requests N] [--record-requests N] "
                   "[--clients N] [--idle N] [--out FILE] [--keep-data] [--program PATH]\n";
      return 2;
    }
  }
  // With SIGPIPE ignored, writing to a connection the server has closed returns an error instead
  // of ending the runner.
  signal(SIGPIPE, SIG_IGN);

  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so baseText then names the
  // created folder. TMPDIR is used only when set and non-empty.
  std::string baseText = (fs::path(tmp && *tmp ? tmp : "/tmp") / "doorlock-bench-XXXXXX").string();
  if (!mkdtemp(baseText.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path base = baseText;
  std::cerr << "data folders in " << base << "\n";

  // Wrong or failed replies, a lost journal row, a server that did not start
  // or stop: the run failed. A goal not met is only reported.
  bool allGood = true;
  // goalsMet only changes the closing sentence, never the exit status.
  bool goalsMet = true;
  std::ostringstream table;
  try {
    // Three folders are made: records off, records on, and records off with WriteLog=0.
    const fs::path offDir = MakeDataDir(base, "records-off", false);
    const fs::path onDir = MakeDataDir(base, "records-on", true);
    const fs::path noLogDir = MakeDataDir(base, "log-off", false, false);
    // All four servers start before any load and stay up through every round. The journal check
    // reads the records-on database only after the last round.
    auto baseline = StartBaseline("baseline", base / "baseline");
    auto real = StartReal("server", offDir);
    auto realRecords = StartReal("server-records", onDir);
    // The same program with WriteLog=0: shows what the daily log costs.
    auto realNoLog = StartReal("server-log-off", noLogDir);
    const std::vector<Server*> servers = {baseline.get(), real.get(), realRecords.get(),
                                          realNoLog.get()};
    // Every server must answer the priming IssueCard before any load; the first failure throws to
    // the catch below.
    for (const Server* s : servers) Prime(*s);
    long issuedOnRecords = 1;  // the priming IssueCard

    // Runs one measured batch and echoes its summary to stderr; the caller chooses the request
    // count.
    auto load = [&](const Server& server, loadtool::Mode mode, const std::string& op,
                    long requests) {
      loadtool::LoadOptions lo;
      lo.port = server.Port();
      lo.clients = o.clients;
      lo.requests = requests;
      lo.mode = mode;
      lo.op = op;
      loadtool::LoadResult r = loadtool::RunLoad(lo);
      std::cerr << "  " << server.Name() << " " << op
                << (mode == loadtool::Mode::NewConnection ? " new" : " kept") << ": "
                << loadtool::Describe(r) << "\n";
      return r;
    };

    // Warm-up, not counted: first threads, the encoder library, caches.
    std::cerr << "warm-up\n";
    // Warm-up runs a tenth of --requests (2000 of 20000 by default) on the three ReadCard targets;
    // the records-on server serves IssueCard only.
    for (const Server* s : {baseline.get(), real.get(), realNoLog.get()}) {
      load(*s, loadtool::Mode::NewConnection, "ReadCard", o.requests / 10);
    }

    // targets and runs are parallel vectors, and index 0 is the baseline in every scenario. The
    // table code relies on index 1 being the real server and index 2 the third target.
    struct Scenario {
      std::string name;
      loadtool::Mode mode;
      std::string op;
      std::vector<Server*> targets;
      std::vector<Runs> runs;
    };
    std::vector<Scenario> scenarios = {
        {"ReadCard, new connection per request",
         loadtool::Mode::NewConnection,
         "ReadCard",
         {baseline.get(), real.get(), realNoLog.get()},
         {}},
        {"ReadCard, kept connection per client",
         loadtool::Mode::KeptConnection,
         "ReadCard",
         {baseline.get(), real.get(), realNoLog.get()},
         {}},
        {"IssueCard, new connection per request",
         loadtool::Mode::NewConnection,
         "IssueCard",
         {baseline.get(), real.get(), realRecords.get()},
         {}},
    };
    // One Runs per target, so the rounds can push into runs[i].
    for (auto& s : scenarios) s.runs.resize(s.targets.size());

    for (int round = 1; round <= o.rounds; ++round) {
      std::cerr << "round " << round << " of " << o.rounds << "\n";
      for (auto& s : scenarios) {
        // Alternate the order so that neither side always runs first.
        std::vector<size_t> order(s.targets.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // With three targets, odd rounds run 0, 1, 2 and even rounds run 2, 1, 0.
        if (round % 2 == 0) std::reverse(order.begin(), order.end());
        for (size_t i : order) {
          // The records-on server gets --record-requests instead of --requests. Its good replies
          // are added to the issue count that the journal check compares against.
          const bool records = s.targets[i] == realRecords.get();
          loadtool::LoadResult r =
              load(*s.targets[i], s.mode, s.op, records ? o.recordRequests : o.requests);
          if (records) issuedOnRecords += r.good;
          // Pushed in round order, so entry k of every target belongs to round k, which is how
          // MedianRatio pairs them.
          s.runs[i].results.push_back(std::move(r));
        }
      }
    }

    // Every issue on the records-on server journaled one row, durable before
    // its reply: the store's connection runs synchronous=FULL in rollback
    // journal mode, and each insert commits on its own before the handler
    // sends the reply.
    const long journalRows =
        std::stol(Sqlite(onDir / "Client.db", "select count(*) from T_IssueCardRecord"));
    const std::string journalMode = Sqlite(onDir / "Client.db", "pragma journal_mode");
    const std::string roomRows = Sqlite(onDir / "Client.db", "select count(*) from T_Room");

    int status = 0;
    // Each server must end on SIGTERM within 30 s with exit status 0, or the run fails. The
    // remaining servers are stopped either way.
    for (Server* s : servers) {
      if (s->Stop(&status) < 0 || status != 0) {
        std::cerr << s->Name() << " did not stop cleanly (status " << status << ")\n";
        allGood = false;
      }
    }

    // Idle connections: a fresh server of each kind.
    std::cerr << "idle connections\n";
    // Takes ownership, primes, and measures with a callback that stops the server; the object is
    // destroyed on return. If the callback ran, Stop has cleared the pid; otherwise the destructor
    // kills the process.
    auto idleRun = [&](std::unique_ptr<Server> server) {
      Prime(*server);
      loadtool::IdleOptions io;
      io.port = server->Port();
      io.pid = server->Pid();
      io.connections = o.idle;
      int exitStatus = 0;
      loadtool::IdleResult r = loadtool::MeasureIdle(io, [&] { return server->Stop(&exitStatus); });
      std::cerr << "  " << server->Name() << ": " << loadtool::Describe(r) << " (exit "
                << exitStatus << ")\n";
      return r;
    };
    // The baseline gets its own folder, and the real program a fresh data folder with records off.
    const loadtool::IdleResult idleBaseline =
        idleRun(StartBaseline("baseline-idle", base / "baseline-idle"));
    const loadtool::IdleResult idleReal =
        idleRun(StartReal("server-idle", MakeDataDir(base, "idle", false)));

    // --- the table ---
    auto us = [](double v) { return Fixed(v, 0); };
    table
        << "Machine: " << MachineLine() << ". " << o.clients << " clients, " << o.requests
        << " requests per run (" << o.recordRequests << " with the record switches on), "
        << o.rounds
        << " rounds; in each round every scenario runs on each server in turn (order alternating). "
           "Figures are medians over the rounds; ratios are taken within a round. Latencies in "
           "µs.\n\n";
    table << "| scenario | server | req/s | p50 | p95 | p99 | wrong or failed | vs baseline (same "
             "rounds) | goal | met |\n";
    table << "|---|---|---:|---:|---:|---:|---:|---|---|---|\n";
    // Prints the medians over the rounds. Any row with wrong or failed replies, baseline rows
    // included, fails the run.
    auto row = [&](const std::string& scenario, const std::string& server, const Runs& r,
                   const std::string& ratio, const std::string& goal, const std::string& met) {
      table << "| " << scenario << " | " << server << " | "
            << Fixed(r.Median(&loadtool::LoadResult::perSecond), 0) << " | "
            << us(r.Median(&loadtool::LoadResult::p50Us)) << " | "
            << us(r.Median(&loadtool::LoadResult::p95Us)) << " | "
            << us(r.Median(&loadtool::LoadResult::p99Us)) << " | " << r.Errors() << " | " << ratio
            << " | " << goal << " | " << met << " |\n";
      if (r.Errors() != 0) allGood = false;
    };
    // Index 2 is the WriteLog=0 server only in the two ReadCard scenarios, which are the only
    // callers; its ratios are taken against the baseline of the same rounds.
    auto logOffRow = [&](const Scenario& s) {
      row(s.name, "door-lock server with WriteLog=0, for comparison", s.runs[2],
          Fixed(MedianRatio(s.runs[2], s.runs[0], &loadtool::LoadResult::perSecond), 2) +
              "× req/s, " +
              Fixed(MedianRatio(s.runs[2], s.runs[0], &loadtool::LoadResult::p99Us), 2) + "× p99",
          "", "");
    };

    {
      auto& s = scenarios[0];
      const double rate = MedianRatio(s.runs[1], s.runs[0], &loadtool::LoadResult::perSecond);
      const double p99 = MedianRatio(s.runs[1], s.runs[0], &loadtool::LoadResult::p99Us);
      // A median rate ratio of 0.62 with a p99 ratio of 2.4 meets the goal. A rate ratio of 0.48
      // fails, whatever the p99.
      const bool met = rate >= 0.5 && p99 <= 3 && s.runs[1].Errors() == 0;
      goalsMet = goalsMet && met;
      row(s.name, "baseline", s.runs[0], "1", "", "");
      row(s.name, "door-lock server", s.runs[1],
          Fixed(rate, 2) + "× req/s, " + Fixed(p99, 2) + "× p99", "≥ 0.5× req/s, p99 ≤ 3×",
          met ? "yes" : "**no**");
      logOffRow(s);
    }
    {
      auto& s = scenarios[1];
      const double rate = MedianRatio(s.runs[1], s.runs[0], &loadtool::LoadResult::perSecond);
      const double p99 = MedianRatio(s.runs[1], s.runs[0], &loadtool::LoadResult::p99Us);
      // With kept connections only throughput is judged; p99 is shown but has no bound.
      const bool met = rate >= 0.5 && s.runs[1].Errors() == 0;
      goalsMet = goalsMet && met;
      row(s.name, "baseline", s.runs[0], "1", "", "");
      row(s.name, "door-lock server", s.runs[1],
          Fixed(rate, 2) + "× req/s, " + Fixed(p99, 2) + "× p99", "≥ 0.5× req/s",
          met ? "yes" : "**no**");
      logOffRow(s);
    }
    {
      auto& s = scenarios[2];
      // off compares switches-off with the baseline, on compares switches-on with the baseline,
      // and onOff compares switches-on with switches-off; each is taken per round, then the
      // median.
      const double off = MedianRatio(s.runs[1], s.runs[0], &loadtool::LoadResult::perSecond);
      const double on = MedianRatio(s.runs[2], s.runs[0], &loadtool::LoadResult::perSecond);
      const double onOff = MedianRatio(s.runs[2], s.runs[1], &loadtool::LoadResult::perSecond);
      // Durable needs exactly one journal row for each good issue, the priming one included, and
      // journal_mode reported as delete. A mismatch fails the whole run, not just a goal.
      const bool durable = journalRows == issuedOnRecords && journalMode == "delete";
      allGood = allGood && durable;
      row(s.name, "baseline", s.runs[0], "1", "", "");
      row(s.name, "door-lock server, record switches off", s.runs[1], Fixed(off, 2) + "× req/s",
          "reported", "");
      row(s.name, "door-lock server, both record switches on", s.runs[2],
          Fixed(on, 2) + "× req/s; " + Fixed(onOff, 2) + "× switches off",
          "journal row durable before the reply: " + std::to_string(journalRows) + " rows for " +
              std::to_string(issuedOnRecords) + " issues, journal_mode=" + journalMode +
              ", synchronous=FULL; T_Room rows " + roomRows,
          durable ? "yes" : "**no**");
    }
    // Met needs every requested idle connection opened, at most 64 KiB each, a ReadCard still
    // served and a stop within 5 s. Only the door-lock row counts toward goalsMet. An unserved
    // request or a stop that never ended fails the run for either server.
    auto idleRow = [&](const std::string& server, const loadtool::IdleResult& r, bool withGoal) {
      const bool met = r.opened == o.idle && r.perConnectionKiB <= 64 && r.served &&
                       r.stopSeconds >= 0 && r.stopSeconds <= 5;
      if (withGoal) goalsMet = goalsMet && met;
      if (!r.served || r.stopSeconds < 0) allGood = false;
      table << "| " << r.opened << " idle connections | " << server << " | | | | | "
            << (r.served ? "0" : "request not served") << " | VmRSS " << r.rssBeforeKiB << " → "
            << r.rssAfterKiB << " KiB: **" << Fixed(r.perConnectionKiB, 1)
            << " KiB each**; threads " << r.threadsBefore << " → " << r.threadsAfter
            << "; a ReadCard still served: " << (r.served ? "yes" : "no")
            << "; stop (SIGTERM to exit) "
            << (r.stopSeconds < 0 ? std::string("did not end") : Fixed(r.stopSeconds, 3) + " s")
            << ", closing " << r.closedAtStop << " | "
            << (withGoal ? "≤ 64 KiB each, served, stop ≤ 5 s" : "") << " | "
            << (withGoal ? (met ? "yes" : "**no**") : "") << " |\n";
    };
    idleRow("baseline", idleBaseline, false);
    idleRow("door-lock server", idleReal, true);

    // The error samples from every run follow the table, each labelled with its server and
    // scenario.
    for (auto& s : scenarios) {
      for (size_t i = 0; i < s.targets.size(); ++i) {
        for (const auto& r : s.runs[i].results) {
          for (const auto& sample : r.errorSamples) {
            table << "\n" << s.targets[i]->Name() << ", " << s.name << ": " << sample;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    // Any exception (a server start, priming, sqlite3, or a number parse) marks the run failed;
    // the table built so far is still printed.
    std::cerr << "bench_runner: " << e.what() << std::endl;
    allGood = false;
  }

  if (allGood) {
    table << "\nEvery reply was right. Goals "
          << (goalsMet ? "all met." : "not all met (see the table).") << "\n";
  } else {
    table << "\nTHE RUN FAILED: see the errors above.\n";
  }
  std::cout << table.str() << std::flush;
  // The same text goes to the --out file when one was given.
  if (!o.out.empty()) WriteText(o.out, table.str());
  if (!o.keepData) {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing. With --keep-data, the folders stay
    // at the path printed at the start.
    fs::remove_all(base, ec);
  }
  return allGood ? 0 : 1;
}
