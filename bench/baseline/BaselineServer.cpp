// The yardstick for the load runs: the door-lock server's framing and
// threading with nothing behind them. It accepts on every address, serves
// each connection on a detached thread of its own (no pool, no limit), reads
// up to a 0x00 with the same 16384-byte limit and the same Asio calls,
// answers a fixed document, and closes unless the keep flag is set. The flag
// is process-wide, as in the server: an IssueCard carrying <Keep>1</Keep>
// sets it and <Keep>0</Keep> clears it. IssueCard requests get the fixed
// issue reply, every other request the fixed read reply, both for card
// 11712000101 as the load tool expects. Stops on SIGINT or SIGTERM like the
// headless server: closes every connection and waits up to 5000 ms.
//
//   baseline_server [--port N]     (0 by default; prints "listening on port N" on stderr)
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace {

using asio::ip::tcp;

constexpr size_t kMaxRequestBytes = 16384;

std::string Reply(std::string_view message) {
  std::string r =
      "<DoorResponse><RequestID></RequestID><ResultCode>200</ResultCode><ResultMessage>";
  r += message;
  r += "</ResultMessage><CardNo>11712000101</CardNo></DoorResponse>";
  r.push_back('\0');
  return r;
}

const std::string kReadReply = Reply("读卡成功");
const std::string kIssueReply = Reply("发卡成功");

std::atomic<bool> gKeep{false};

struct Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)), buffer(kMaxRequestBytes + 1) {}
  std::mutex mutex;  // between the serving thread's close and the stopper's shutdown
  tcp::socket socket;
  asio::streambuf buffer;
};

struct Server {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::mutex mutex;
  std::condition_variable idle;
  std::list<Connection*> connections;
  size_t running = 0;
  bool stopping = false;

  static void ServeOne(Connection& c) {
    const size_t n = asio::read_until(c.socket, c.buffer, '\0');
    std::string_view request(static_cast<const char*>(c.buffer.data().data()), n - 1);
    const std::string* reply = &kReadReply;
    if (request.find("IssueCard") != std::string_view::npos) {
      reply = &kIssueReply;
      if (request.find("<Keep>1</Keep>") != std::string_view::npos) gKeep.store(true);
      if (request.find("<Keep>0</Keep>") != std::string_view::npos) gKeep.store(false);
    }
    c.buffer.consume(n);
    asio::write(c.socket, asio::buffer(*reply));
  }

  void Serve(Connection& c) {
    try {
      do {
        ServeOne(c);
      } while (gKeep.load());
    } catch (...) {
      // The peer closed, the request was too long, or the server stops.
    }
    std::lock_guard lock(c.mutex);
    asio::error_code ignored;
    c.socket.shutdown(tcp::socket::shutdown_both, ignored);
    c.socket.close(ignored);
  }

  void Accept() {
    for (;;) {
      asio::error_code ec;
      tcp::socket socket(io);
      acceptor.accept(socket, ec);
      std::unique_lock lock(mutex);
      if (stopping) return;
      if (ec) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      auto* c = new Connection(std::move(socket));
      auto it = connections.insert(connections.end(), c);
      ++running;
      lock.unlock();
      std::thread([this, c, it] {
        Serve(*c);
        std::lock_guard guard(mutex);
        connections.erase(it);
        delete c;
        if (--running == 0) idle.notify_all();
      }).detach();
    }
  }

  bool Stop(std::thread& acceptThread) {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      ::shutdown(acceptor.native_handle(), SHUT_RDWR);
      for (Connection* c : connections) {
        std::lock_guard guard(c->mutex);
        if (c->socket.is_open()) ::shutdown(c->socket.native_handle(), SHUT_RDWR);
      }
    }
    acceptThread.join();
    std::unique_lock lock(mutex);
    return idle.wait_for(lock, std::chrono::milliseconds(5000), [&] { return running == 0; });
  }
};

}  // namespace

int main(int argc, char** argv) {
  uint16_t port = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = static_cast<uint16_t>(std::stoi(argv[++i]));
    } else {
      std::cerr << "usage: baseline_server [--port N]\n";
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Server server;
  try {
    asio::error_code ec;
    tcp::endpoint endpoint(tcp::v6(), port);
    server.acceptor.open(tcp::v6(), ec);
    if (!ec) server.acceptor.set_option(asio::ip::v6_only(false), ec);
    if (ec) {
      if (server.acceptor.is_open()) server.acceptor.close();
      endpoint = tcp::endpoint(tcp::v4(), port);
      server.acceptor.open(tcp::v4());
    }
    server.acceptor.set_option(tcp::acceptor::reuse_address(true));
    server.acceptor.bind(endpoint);
    server.acceptor.listen(asio::socket_base::max_listen_connections);
  } catch (const std::system_error& e) {
    std::cerr << "cannot listen on port " << port << ": " << e.what() << std::endl;
    return 1;
  }
  std::thread acceptThread([&] { server.Accept(); });
  std::cerr << "listening on port " << server.acceptor.local_endpoint().port() << std::endl;
  int received = 0;
  sigwait(&signals, &received);
  const bool finished = server.Stop(acceptThread);
  if (!finished) std::_Exit(1);  // a thread still runs: leave without destroying what it uses
  return 0;
}
