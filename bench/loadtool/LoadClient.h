#pragma once
// A client of the door-lock wire protocol for load runs: N concurrent
// clients, a bounded number of requests, every reply checked byte for byte.
// It knows the protocol only, no code of the server.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loadtool {

// The card every request of a run refers to: check-out 01-17 at 12h,
// building 00, floor 01, room 01.
constexpr int64_t kCardNo = 11712000101;

// An IssueCard for room 000101; keep "" leaves out position 11, "1" asks the
// server to keep connections open from now on, "0" stops that.
std::string IssueCardRequest(std::string_view keep = "");
std::string ReadCardRequest();
// The request document of an operation ("ReadCard" or "IssueCard"), without
// the keep flag.
std::string RequestFor(std::string_view op);
// The exact reply bytes, 0x00 included.
std::string DoorResponse(std::string_view code, std::string_view message, int64_t cardNo);
// The success reply of an operation for kCardNo.
std::string ExpectedReply(std::string_view op);

enum class Mode {
  NewConnection,  // connect, request, reply, the server closes
  KeptConnection  // one connection per client, kept after an IssueCard with keep flag 1; the
                  // run ends with an IssueCard with keep flag 0 on a connection of its own
};

struct LoadOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  int clients = 16;
  long requests = 20000;  // in all, shared by the clients
  Mode mode = Mode::NewConnection;
  std::string op = "ReadCard";
  int timeoutMs = 30000;  // for any single wait; only keeps a broken server from hanging the run
};

struct LoadResult {
  long requests = 0;  // attempted
  long good = 0;      // answered with exactly the expected bytes (and, for new connections, closed)
  long errors = 0;
  double seconds = 0;
  double perSecond = 0;                               // good replies per second of wall time
  double p50Us = 0, p95Us = 0, p99Us = 0, maxUs = 0;  // of the good requests
  std::map<std::string, long> errorKinds;
  std::vector<std::string> errorSamples;  // the first few, with the bytes received
};

LoadResult RunLoad(const LoadOptions& options);
std::string Describe(const LoadResult& result);

// One request on a fresh connection: the reply up to and including its 0x00,
// or nullopt with the reason in *error.
std::optional<std::string> Exchange(const std::string& host, uint16_t port,
                                    const std::string& request, std::string* error = nullptr,
                                    int timeoutMs = 30000);

// From /proc/PID/status: VmRSS in KiB and the thread count; -1 when unreadable.
long VmRssKiB(pid_t pid);
long ThreadCount(pid_t pid);

struct IdleOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  pid_t pid = 0;  // the server, for its memory and thread count
  int connections = 1000;
};

struct IdleResult {
  int opened = 0;
  long rssBeforeKiB = -1, rssAfterKiB = -1;
  long threadsBefore = -1, threadsAfter = -1;
  double perConnectionKiB = 0;
  bool served = false;  // a request on a further connection got the exact ReadCard reply
  std::string servedDetail;
  bool stopAsked = false;
  double stopSeconds = -1;  // from the stop request until the process ended; < 0 when it did not
  int closedAtStop = 0;     // idle connections the server closed when it stopped
};

// Opens the connections and sends nothing on them, waits until the server
// has a thread for each, reads its memory, checks that a ReadCard is still
// answered, then (with stopServer) asks the server to stop while the
// connections are open; stopServer returns the seconds until the process
// ended, or a negative number when it did not end.
IdleResult MeasureIdle(const IdleOptions& options,
                       const std::function<double()>& stopServer = nullptr);
std::string Describe(const IdleResult& result);

}  // namespace loadtool
