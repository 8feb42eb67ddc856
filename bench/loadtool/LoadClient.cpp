/*
 * Runs the load and idle measurements against a server that speaks 0x00-terminated documents over
 * TCP. A small blocking Socket wrapper does connect, send, framed read and close checks with poll
 * timeouts; RunLoad starts one thread per client, each drawing request slots from a shared atomic
 * counter and recording errors in a mutex-guarded Shared, and then merges the per-thread latency
 * vectors into percentiles. MeasureIdle holds many silent connections open while reading the
 * server's memory and thread count from /proc, checks that a fresh request is still answered, and
 * can time a stop. Exchange is the one-shot request used for settling, checking and resetting the
 * keep flag.
 */
#include "LoadClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace loadtool {
namespace {

using Clock = std::chrono::steady_clock;

// Only the first this-many error texts are kept as samples; every error is still counted under its
// kind.
constexpr size_t kMaxSamples = 10;

// Makes received bytes fit for a report: 0x00 becomes \0, other bytes below 0x20 become \xHH,
// everything else (UTF-8 included) passes through. The escaped text is cut to 300 characters with
// "..." appended, so a flood of bytes cannot swamp the output.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0) {
      out += "\\0";
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out.size() > 300 ? out.substr(0, 300) + "..." : out;
}

class Socket {
 public:
  Socket() = default;
  ~Socket() { Close(); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // An error text, or empty on success.
  std::string Connect(const sockaddr_storage& address, socklen_t length) {
    Close();
    fd_ = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return std::string("socket: ") + std::strerror(errno);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (;;) {
      if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0) return {};
      if (errno == EINTR) continue;
      std::string error = std::string("connect: ") + std::strerror(errno);
      Close();
      return error;
    }
  }

  // Loops until every byte is written, since send may accept only part of the buffer. MSG_NOSIGNAL
  // makes a peer that has closed produce an error return instead of SIGPIPE.
  std::string Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::string("send: ") + std::strerror(errno);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

  enum class ReadStatus { Reply, Closed, Failed, TimedOut };

  // Reads until a 0x00 has arrived; reply holds everything received.
  ReadStatus ReadReply(std::string& reply, int timeoutMs, std::string& error) {
    reply.clear();
    char buffer[4096];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      int ready = poll(&p, 1, timeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return ReadStatus::TimedOut;
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::string("recv: ") + std::strerror(errno);
        return ReadStatus::Failed;
      }
      if (n == 0) return ReadStatus::Closed;
      reply.append(buffer, static_cast<size_t>(n));
      if (std::memchr(buffer, 0, static_cast<size_t>(n))) return ReadStatus::Reply;
    }
  }

  // After a reply: waits for the server's close. Empty when it came with no
  // further byte, otherwise what went wrong.
  std::string ExpectClose(int timeoutMs) {
    char buffer[256];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      int ready = poll(&p, 1, timeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return "the server kept the connection open after the reply";
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) return {};
      if (n < 0)
        return errno == ECONNRESET ? std::string() : std::string("recv: ") + std::strerror(errno);
      return "bytes after the reply: " +
             Printable(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }

  // True when the server has closed (EOF or reset) within the wait.
  bool ClosedWithin(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    return recv(fd_, &c, 1, MSG_DONTWAIT) <= 0;
  }

  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Address {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// Only the first address getaddrinfo returns is used, so for a host with both IPv6 and IPv4
// addresses the resolver's order decides. Failure throws rather than returning, and RunLoad and
// Exchange let that propagate.
Address Resolve(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0 || !found) {
    throw std::runtime_error("cannot resolve " + host + ": " + gai_strerror(rc));
  }
  Address a;
  std::memcpy(&a.storage, found->ai_addr, found->ai_addrlen);
  a.length = found->ai_addrlen;
  freeaddrinfo(found);
  return a;
}

// What the clients of one run share.
struct Shared {
  std::mutex mutex;
  std::map<std::string, long> errorKinds;
  std::vector<std::string> samples;

  // Called from every client thread, hence the lock. An empty detail gives a sample of just the
  // kind.
  void Error(const std::string& kind, const std::string& detail) {
    std::lock_guard lock(mutex);
    ++errorKinds[kind];
    if (samples.size() < kMaxSamples)
      samples.push_back(kind + (detail.empty() ? "" : ": " + detail));
  }
};

// Nearest-rank percentile of an already sorted vector. Example with 10 values: q 0.95 gives rank
// ceil(9.5) = 10, so sorted[9]; q 0.50 gives rank 5, so sorted[4]. The rank is clamped to 1..size,
// so q 0 yields the smallest value. An empty vector gives 0.
double Percentile(std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
  return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

// Checks one reply; false (and the error recorded) when it is not the expected one.
bool CheckReply(Socket::ReadStatus status, const std::string& reply, const std::string& expected,
                const std::string& readError, Shared& shared) {
  // Each failing case records exactly one error, which keeps good plus errors equal to the number
  // of requests claimed in RunLoad. The comparison is byte for byte, including the trailing 0x00.
  switch (status) {
    case Socket::ReadStatus::Reply:
      if (reply == expected) return true;
      shared.Error("wrong reply", Printable(reply));
      return false;
    case Socket::ReadStatus::Closed:
      shared.Error("closed without a reply", Printable(reply));
      return false;
    case Socket::ReadStatus::TimedOut:
      shared.Error("no reply in time", Printable(reply));
      return false;
    case Socket::ReadStatus::Failed:
      shared.Error("read failed", readError);
      return false;
  }
  return false;
}

}  // namespace

std::string IssueCardRequest(std::string_view keep) {
  std::string doc =
      "<Request type=\"IssueCard\"><No>1</No><RegisterId>R1</RegisterId><Building>00</Building>"
      "<Floor>01</Floor><Room>01</Room><Guest>张三</Guest><InDate>2024-01-15</InDate>"
      "<InTime>14:00:00</InTime><OutDate>2024-01-17</OutDate><OutTime>12:00:00</OutTime>"
      "<Copy>0</Copy>";
  // The keep element goes after Copy and before the closing tag; an empty keep leaves the document
  // as RequestFor sends it.
  if (!keep.empty()) doc += "<Keep>" + std::string(keep) + "</Keep>";
  return doc + "</Request>";
}

std::string ReadCardRequest() {
  return "<Request type=\"ReadCard\"/>";
}

std::string RequestFor(std::string_view op) {
  if (op == "IssueCard") return IssueCardRequest();
  if (op == "ReadCard") return ReadCardRequest();
  throw std::invalid_argument("unknown operation " + std::string(op));
}

// The bytes must match the server's reply exactly; RequestID is always empty and the 0x00
// terminator is part of the string.
std::string DoorResponse(std::string_view code, std::string_view message, int64_t cardNo) {
  std::string reply = "<DoorResponse><RequestID></RequestID><ResultCode>";
  reply += code;
  reply += "</ResultCode><ResultMessage>";
  reply += message;
  reply += "</ResultMessage><CardNo>" + std::to_string(cardNo) + "</CardNo></DoorResponse>";
  reply.push_back('\0');
  return reply;
}

std::string ExpectedReply(std::string_view op) {
  if (op == "IssueCard") return DoorResponse("200", "发卡成功", kCardNo);
  if (op == "ReadCard") return DoorResponse("200", "读卡成功", kCardNo);
  throw std::invalid_argument("unknown operation " + std::string(op));
}

std::optional<std::string> Exchange(const std::string& host, uint16_t port,
                                    const std::string& request, std::string* error, int timeoutMs) {
  // A null error pointer still needs somewhere for the reason to go, so it lands in a local that
  // is thrown away.
  std::string ignored;
  std::string& why = error ? *error : ignored;
  Address address = Resolve(host, port);
  Socket s;
  if (why = s.Connect(address.storage, address.length); !why.empty()) return std::nullopt;
  // The request is copied so that the 0x00 frame terminator can be appended without the caller
  // doing it.
  std::string bytes = request;
  bytes.push_back('\0');
  if (why = s.Send(bytes); !why.empty()) return std::nullopt;
  std::string reply;
  switch (s.ReadReply(reply, timeoutMs, why)) {
    case Socket::ReadStatus::Reply:
      return reply;
    case Socket::ReadStatus::Closed:
      why = "closed without a reply";
      return std::nullopt;
    case Socket::ReadStatus::TimedOut:
      why = "no reply in time";
      return std::nullopt;
    // ReadReply has already written the recv error into why.
    case Socket::ReadStatus::Failed:
      return std::nullopt;
  }
  return std::nullopt;
}

LoadResult RunLoad(const LoadOptions& options) {
  // Resolving, building and terminating the requests happens once, before any thread starts, so
  // the timed part holds only socket work.
  const Address address = Resolve(options.host, options.port);
  const std::string expected = ExpectedReply(options.op);
  std::string request = RequestFor(options.op);
  request.push_back('\0');
  std::string keepRequest = IssueCardRequest("1");
  keepRequest.push_back('\0');
  const std::string keepExpected = ExpectedReply("IssueCard");

  Shared shared;
  // next hands out request slots: each fetch_add claims one, and exactly options.requests claims
  // return a value below the limit across all clients. So every attempt is counted once, whether
  // it ends good or as an error.
  std::atomic<long> next{0};
  std::atomic<long> good{0};
  // One latency vector per client thread, written only by that thread, so no lock is needed until
  // they are merged after join.
  std::vector<std::vector<double>> latencies(static_cast<size_t>(options.clients));

  auto newConnectionClient = [&](std::vector<double>& mine) {
    std::string reply, error;
    Socket s;
    while (next.fetch_add(1) < options.requests) {
      // The timing starts before connect, so in this mode latency includes the TCP handshake. It
      // ends once the reply has arrived, before the wait for the server's close, which is checked
      // but not timed.
      const auto start = Clock::now();
      if (error = s.Connect(address.storage, address.length); !error.empty()) {
        shared.Error("connect failed", error);
        continue;
      }
      if (error = s.Send(request); !error.empty()) {
        shared.Error("send failed", error);
        s.Close();
        continue;
      }
      auto status = s.ReadReply(reply, options.timeoutMs, error);
      const auto end = Clock::now();
      if (!CheckReply(status, reply, expected, error, shared)) {
        s.Close();
        continue;
      }
      std::string closing = s.ExpectClose(options.timeoutMs);
      s.Close();
      if (!closing.empty()) {
        shared.Error("close rule", closing);
        continue;
      }
      mine.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      good.fetch_add(1);
    }
  };

  auto keptConnectionClient = [&](std::vector<double>& mine) {
    std::string reply, error;
    Socket s;
    // Opens the connection and sets the keep flag; false when that failed.
    auto open = [&] {
      if (error = s.Connect(address.storage, address.length); !error.empty()) {
        shared.Error("connect failed", error);
        return false;
      }
      if (error = s.Send(keepRequest); !error.empty()) {
        shared.Error("send failed", error);
        s.Close();
        return false;
      }
      auto status = s.ReadReply(reply, options.timeoutMs, error);
      if (!CheckReply(status, reply, keepExpected, error, shared)) {
        s.Close();
        return false;
      }
      return true;
    };
    while (next.fetch_add(1) < options.requests) {
      // After any failure the socket is closed, so the next claimed slot reconnects and sets the
      // flag again before its request.
      if (!s.IsOpen() && !open()) continue;  // the failed attempt counts as the request
      const auto start = Clock::now();
      if (error = s.Send(request); !error.empty()) {
        shared.Error("send failed", error);
        s.Close();
        continue;
      }
      auto status = s.ReadReply(reply, options.timeoutMs, error);
      const auto end = Clock::now();
      if (!CheckReply(status, reply, expected, error, shared)) {
        s.Close();
        continue;
      }
      mine.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      good.fetch_add(1);
    }
  };

  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < options.clients; ++i) {
    std::vector<double>* mine = &latencies[static_cast<size_t>(i)];
    // A rough per-client share plus slack, so that push_back rarely reallocates inside the timed
    // loop.
    mine->reserve(static_cast<size_t>(options.requests / options.clients + 16));
    threads.emplace_back([&, mine] {
      if (options.mode == Mode::NewConnection) {
        newConnectionClient(*mine);
      } else {
        keptConnectionClient(*mine);
      }
    });
  }
  for (auto& t : threads) t.join();
  const auto finished = Clock::now();

  // The reset happens after all clients have joined, so no client request is still relying on the
  // flag. If it fails, it adds one error beyond the requests, which makes the run fail.
  if (options.mode == Mode::KeptConnection) {
    // The flag is process-wide: turn it off again, so that the server closes
    // connections after this run as it did before.
    std::string error;
    auto reply =
        Exchange(options.host, options.port, IssueCardRequest("0"), &error, options.timeoutMs);
    if (!reply || *reply != keepExpected) {
      shared.Error("resetting the keep flag", reply ? Printable(*reply) : error);
    }
  }

  LoadResult result;
  result.requests = options.requests;
  result.good = good.load();
  for (const auto& [kind, count] : shared.errorKinds) result.errors += count;
  result.errorKinds = shared.errorKinds;
  result.errorSamples = shared.samples;
  // Wall time runs from just before the threads are created until the last one joins, so it
  // includes thread start-up; perSecond counts only good replies.
  result.seconds = std::chrono::duration<double>(finished - started).count();
  result.perSecond = result.seconds > 0 ? static_cast<double>(result.good) / result.seconds : 0;
  std::vector<double> all;
  all.reserve(static_cast<size_t>(result.good));
  for (const auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  result.p50Us = Percentile(all, 0.50);
  result.p95Us = Percentile(all, 0.95);
  result.p99Us = Percentile(all, 0.99);
  result.maxUs = all.empty() ? 0 : all.back();
  return result;
}

std::string Describe(const LoadResult& r) {
  std::ostringstream out;
  char line[256];
  std::snprintf(line, sizeof line,
                "requests %ld  good %ld  errors %ld  %.2f s  %.0f req/s  p50 %.0f us  p95 %.0f us  "
                "p99 %.0f us  max %.0f us",
                r.requests, r.good, r.errors, r.seconds, r.perSecond, r.p50Us, r.p95Us, r.p99Us,
                r.maxUs);
  out << line;
  for (const auto& [kind, count] : r.errorKinds) out << "\n  error: " << kind << " x" << count;
  for (const auto& sample : r.errorSamples) out << "\n  e.g. " << sample;
  return out.str();
}

namespace {

// Scans /proc/PID/status for a line "Field:" and parses the number after it; strtol skips the
// padding and stops at a unit such as " kB". Requiring ':' right after the name keeps a longer
// field that shares the prefix from matching. If the file cannot be read or the field is absent,
// the result is -1.
long StatusField(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
    }
  }
  return -1;
}

}  // namespace

long VmRssKiB(pid_t pid) {
  return StatusField(pid, "VmRSS");
}
long ThreadCount(pid_t pid) {
  return StatusField(pid, "Threads");
}

IdleResult MeasureIdle(const IdleOptions& options, const std::function<double()>& stopServer) {
  IdleResult result;
  const Address address = Resolve(options.host, options.port);
  // Settle: whatever the server does lazily on its first request is done.
  std::string error;
  // The reply is ignored; this only warms the server up so that its first-request work does not
  // show up as per-connection memory.
  Exchange(options.host, options.port, ReadCardRequest(), &error);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  result.rssBeforeKiB = VmRssKiB(options.pid);
  result.threadsBefore = ThreadCount(options.pid);

  // These connections send nothing. Failed connects leave their Socket closed, so they are skipped
  // later and not counted in opened.
  std::vector<Socket> idle(static_cast<size_t>(options.connections));
  for (auto& s : idle) {
    if (s.Connect(address.storage, address.length).empty()) ++result.opened;
  }
  // Each accepted connection gets its thread; wait until they all wait.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The wait rests on the server starting one thread per accepted connection, as the baseline
  // does. If that never happens, the 30 s deadline ends it, and the half-second after lets the new
  // threads settle.
  while (Clock::now() < deadline &&
         ThreadCount(options.pid) < result.threadsBefore + result.opened) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  result.rssAfterKiB = VmRssKiB(options.pid);
  result.threadsAfter = ThreadCount(options.pid);
  // Example: VmRSS 10000 KiB before and 18000 after with 1000 opened gives 8.0 KiB each. The value
  // can be negative if memory was released, and stays 0 when either reading failed.
  if (result.opened > 0 && result.rssBeforeKiB >= 0 && result.rssAfterKiB >= 0) {
    result.perConnectionKiB =
        static_cast<double>(result.rssAfterKiB - result.rssBeforeKiB) / result.opened;
  }

  // This uses a further connection while all idle ones are still held, to show that the server
  // still answers.
  auto reply = Exchange(options.host, options.port, ReadCardRequest(), &error);
  result.served = reply && *reply == ExpectedReply("ReadCard");
  result.servedDetail = reply ? Printable(*reply) : error;

  if (stopServer) {
    result.stopAsked = true;
    result.stopSeconds = stopServer();
    // stopServer has returned by now, so a zero wait suffices; an idle socket counts as closed at
    // stop if the server ended it with EOF or a reset.
    for (auto& s : idle) {
      if (s.IsOpen() && s.ClosedWithin(0)) ++result.closedAtStop;
    }
  }
  return result;
}

std::string Describe(const IdleResult& r) {
  char line[512];
  std::snprintf(line, sizeof line,
                "idle connections %d  threads %ld -> %ld  VmRSS %ld -> %ld KiB  %.1f KiB each  "
                "request served: %s  stop: %s",
                r.opened, r.threadsBefore, r.threadsAfter, r.rssBeforeKiB, r.rssAfterKiB,
                r.perConnectionKiB, r.served ? "yes" : ("NO (" + r.servedDetail + ")").c_str(),
                !r.stopAsked        ? "not asked"
                : r.stopSeconds < 0 ? "DID NOT END"
                                    : (std::to_string(r.stopSeconds) + " s").c_str());
  return line;
}

}  // namespace loadtool
