// The load tool: drives a running door-lock server (or the baseline) and
// reports requests per second, latency percentiles and every wrong reply.
//
//   loadtool load --port P [--host H] [--clients 16] [--requests 20000]
//                 [--mode new|keep] [--op ReadCard|IssueCard]
//   loadtool idle --port P --pid PID [--host H] [--connections 1000] [--stop]
//
// load expects the server's card to be the one of loadtool's IssueCard
// (room 000101, check-out 2024-01-17 12:00): send one IssueCard first, for
// instance with `loadtool load --op IssueCard --requests 1`. Mode keep sets
// the server's process-wide keep flag; a last IssueCard request with keep
// flag 0 ends the run, so the server closes connections again afterwards.
// Exit status: 0 when every reply was right, 1 otherwise, 2 on bad usage.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "LoadClient.h"

namespace {

int Usage() {
  std::cerr << "usage: loadtool load --port P [--host H] [--clients N] [--requests N]\n"
               "                     [--mode new|keep] [--op ReadCard|IssueCard]\n"
               "       loadtool idle --port P --pid PID [--host H] [--connections N] [--stop]\n";
  return 2;
}

// SIGTERM to a process that need not be our child, timed until it has gone.
double StopProcess(pid_t pid) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return -1;
  const auto start = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, 30000);
  const auto end = std::chrono::steady_clock::now();
  close(fd);
  return ready > 0 ? std::chrono::duration<double>(end - start).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  loadtool::LoadOptions load;
  loadtool::IdleOptions idle;
  bool stop = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    try {
      if (arg == "--port") {
        load.port = idle.port = static_cast<uint16_t>(std::stoi(value()));
      } else if (arg == "--host") {
        load.host = idle.host = value();
      } else if (arg == "--clients") {
        load.clients = std::stoi(value());
      } else if (arg == "--requests") {
        load.requests = std::stol(value());
      } else if (arg == "--mode") {
        const std::string mode = value();
        if (mode == "new") {
          load.mode = loadtool::Mode::NewConnection;
        } else if (mode == "keep") {
          load.mode = loadtool::Mode::KeptConnection;
        } else {
          return Usage();
        }
      } else if (arg == "--op") {
        load.op = value();
        if (load.op != "ReadCard" && load.op != "IssueCard") return Usage();
      } else if (arg == "--pid") {
        idle.pid = static_cast<pid_t>(std::stol(value()));
      } else if (arg == "--connections") {
        idle.connections = std::stoi(value());
      } else if (arg == "--stop") {
        stop = true;
      } else {
        return Usage();
      }
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return Usage();
    }
  }
  if (load.port == 0 || load.clients < 1 || load.requests < 1) return Usage();

  try {
    if (command == "load") {
      loadtool::LoadResult result = loadtool::RunLoad(load);
      std::cout << loadtool::Describe(result) << std::endl;
      return result.errors == 0 && result.good == result.requests ? 0 : 1;
    }
    if (command == "idle") {
      if (idle.pid <= 0) return Usage();
      loadtool::IdleResult result = loadtool::MeasureIdle(
          idle, stop ? std::function<double()>([&] { return StopProcess(idle.pid); }) : nullptr);
      std::cout << loadtool::Describe(result) << std::endl;
      return result.served && (!stop || (result.stopSeconds >= 0 && result.stopSeconds <= 5)) ? 0
                                                                                              : 1;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return Usage();
}
