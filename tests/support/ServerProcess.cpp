/*
 * Runs the server program as a child process with its standard output and error on pipes, waits
 * for startup by searching standard error for the listening line, and offers a loopback TCP client
 * that splits replies at their terminating zero byte. ServerProcess collects output into stdout_
 * and stderr_ while launching, and again in Drain once the child has ended. status_ is set once
 * the child has been reaped, and Stop and the destructor check it so they never signal or reap the
 * child twice. Free helpers build request documents, gather log entries, and create or query an
 * SQLite database.
 */
#include "support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <stdexcept>
#include <thread>

#include "platform/CodePage.h"
#include "support/TestSupport.h"

namespace testsupport {
namespace {

// Generous bounds that only keep a broken server from hanging the suite.
constexpr auto kStartWait = std::chrono::seconds(30);
// Reply wait in milliseconds, the unit poll takes.
constexpr int kReplyWaitMs = 30000;

// Performs one read of up to 4096 bytes. It returns false on end of file, on error, or when a
// non-blocking descriptor has nothing ready, so the drain loops stop at the first empty read.
bool ReadAvailable(int fd, std::string& into) {
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<size_t>(n));
  return n > 0;
}

// Creates two pipes and forks. The child points descriptors 1 and 2 at the pipes' write ends,
// closes all four pipe descriptors, applies env and execs. The parent closes its write ends so
// that its reads see end of file once the child exits.
pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            int& outFd, int& errFd) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(out[1]), close(err[0]), close(err[1]);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    // The display variables are removed after env is applied, so even a caller-supplied DISPLAY
    // never reaches the child.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv does no PATH search, so argv[0] must be a path. Exit code 127 marks a failed exec.
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  outFd = out[0];
  errFd = err[0];
  return pid;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& dataDir,
                             const std::map<std::string, std::string>& env) {
  Launch({DOORLOCK_PROGRAM, "--headless", "--dir", dataDir.string()}, env);
}

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  Launch(argv, env);
}

// Both pipes are made non-blocking so the loop can poll and read without stalling. Each round
// waits at most 100 ms. The regex runs over all of stderr gathered so far, so a line split across
// two reads still matches. The loop ends on a match (port_ set), on child exit (status_ set, port_
// left at 0 so started() is false), or at the deadline with neither set.
void ServerProcess::Launch(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
  pid_ = Spawn(argv, env, outFd_, errFd_);
  fcntl(outFd_, F_SETFL, O_NONBLOCK);
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
  std::regex listening("listening on port (\\d+)");
  auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    poll(fds, 2, 100);
    ReadAvailable(outFd_, stdout_);
    ReadAvailable(errFd_, stderr_);
    std::smatch m;
    if (std::regex_search(stderr_, m, listening)) {
      // The digits are converted with stoi and then narrowed to 16 bits.
      port_ = static_cast<uint16_t>(std::stoi(m[1]));
      return;
    }
    int status;
    // With WNOHANG, waitpid returns the pid only when the child has already ended, and reaping it
    // here records its status.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      Drain(false);
      return;
    }
  }
}

// With wait true, the descriptors become blocking, so each loop reads until end of file. With wait
// false, only bytes already buffered are taken.
void ServerProcess::Drain(bool wait) {
  fcntl(outFd_, F_SETFL, wait ? 0 : O_NONBLOCK);
  fcntl(errFd_, F_SETFL, wait ? 0 : O_NONBLOCK);
  while (ReadAvailable(outFd_, stdout_)) {
  }
  while (ReadAvailable(errFd_, stderr_)) {
  }
}

// The child is signalled only when it has not been reaped yet, so repeated calls return the same
// status. The result follows the shell convention: the exit code, or 128 plus the signal, so a
// child killed by SIGTERM (15) gives 143.
int ServerProcess::Stop() {
  if (!status_) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = status;
    Drain(true);
  }
  return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
}

// SIGKILL cannot be caught, so the wait that follows cannot hang on a child that ignores SIGTERM.
ServerProcess::~ServerProcess() {
  if (!status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(outFd_);
  close(errFd_);
}

// Runs the program with no extra environment. It reads standard output to end of file, then
// standard error, both blocking, and only then reaps the child. The same exit-status convention as
// Stop applies.
int RunProgram(const std::vector<std::string>& args, std::string* out, std::string* err) {
  std::vector<std::string> all{DOORLOCK_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  int outFd, errFd;
  pid_t pid = Spawn(all, {}, outFd, errFd);
  std::string o, e;
  while (ReadAvailable(outFd, o)) {
  }
  while (ReadAvailable(errFd, e)) {
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(outFd);
  close(errFd);
  if (out) *out = o;
  if (err) *err = e;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Client::Client(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
}

Client::~Client() {
  Close();
}

// Loops because send may accept only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process.
void Client::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// A complete reply already buffered is returned first. Bytes after the zero stay pending for the
// next call: pending "A\0B" returns "A\0" and keeps "B". The call throws when 30 s pass with no
// data, and returns nullopt on end of file or on a receive error.
std::optional<std::string> Client::ReadReply() {
  for (;;) {
    size_t zero = pending_.find('\0');
    if (zero != std::string::npos) {
      std::string reply = pending_.substr(0, zero + 1);
      pending_.erase(0, zero + 1);
      return reply;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kReplyWaitMs) <= 0) throw std::runtime_error("no reply and no close");
    char buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

// Returns false while bytes are buffered. Otherwise it waits up to 30 s and reads one byte,
// returning true only on end of file or error. A data byte read here is not kept.
bool Client::ServerClosed() {
  if (!pending_.empty()) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, kReplyWaitMs) <= 0) return false;
  char c;
  return recv(fd_, &c, 1, 0) <= 0;
}

// poll returns 0 only when it times out. End of file counts as readable, so a close during the
// wait makes this false.
bool Client::Silent(std::chrono::milliseconds wait) {
  if (!pending_.empty()) return false;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(wait.count())) == 0;
}

// Setting fd_ to -1 makes a second Close, including the one in the destructor, do nothing.
void Client::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// SO_LINGER on with a zero timeout makes close abort the connection with RST and discard unsent
// data.
void Client::Reset() {
  linger l{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  Close();
}

// Values are pasted in without XML escaping. The Keep element appears only when keep is non-empty.
std::string IssueCardRequest(const std::string& room, const std::string& copy,
                             const std::string& keep, const std::string& checkIn,
                             const std::string& checkInTime) {
  std::string doc =
      "<Request type=\"IssueCard\"><Id>0</Id><RegisterId>R1</RegisterId>"
      "<Building>00</Building><Floor>01</Floor><Room>" +
      room + "</Room><Guest>张三</Guest><InDate>" + checkIn + "</InDate><InTime>" + checkInTime +
      "</InTime><OutDate>2024-01-17</OutDate><OutTime>12:00:00</OutTime><Copy>" + copy + "</Copy>";
  if (!keep.empty()) doc += "<Keep>" + keep + "</Keep>";
  return doc + "</Request>";
}

// Builds the reply a server sends, with an empty RequestID and the zero byte that ends it on the
// wire.
std::string DoorResponse(const std::string& code, const std::string& message, int64_t cardNo) {
  return "<DoorResponse><RequestID></RequestID><ResultCode>" + code +
         "</ResultCode><ResultMessage>" + message + "</ResultMessage><CardNo>" +
         std::to_string(cardNo) + "</CardNo></DoorResponse>" + std::string(1, '\0');
}

// Collects entries from every file whose extension is exactly ".LOG", compared case-sensitively.
// Files are taken in directory iteration order, which the filesystem library leaves unspecified.
std::vector<std::string> LogEntries(const std::filesystem::path& dataDir) {
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dataDir)) {
    if (e.path().extension() != ".LOG") continue;
    auto more = ReadLogEntries(e.path());
    entries.insert(entries.end(), more.begin(), more.end());
  }
  return entries;
}

// sqlite3_exec runs every statement of the schema script in turn. The database is closed before
// the result is checked, so a failed schema still leaves no open handle.
void CreateDatabase(const std::filesystem::path& dbPath) {
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
  std::string schema = ReadFile(DOORLOCK_SCHEMA);
  char* error = nullptr;
  int rc = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(error ? error : "schema");
}

// Opens the database read-only and returns every value as text, with NULL written as "<null>". SQL
// that fails to prepare yields an empty result, not an error. Finalizing a null statement is a
// no-op in SQLite.
std::vector<std::vector<std::string>> Query(const std::filesystem::path& dbPath,
                                            const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("sqlite3_open");
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::vector<std::string>> rows;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        auto* text = sqlite3_column_text(stmt, i);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

}  // namespace testsupport
