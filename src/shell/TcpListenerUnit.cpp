/*
 * Implements the listener with blocking asio calls: one accept thread plus one detached thread per
 * connection. All of them share a State held by shared_ptr, so it outlives the listener object
 * while a thread still runs. Each connection registers in State's list under the mutex before its
 * thread starts, so Stop can interrupt every blocked read. The thread then removes and deletes its
 * connection and signals idle when the running count reaches 0. Stop must wake the accept thread,
 * join it, and then wait on idle.
 */
#include "shell/TcpListenerUnit.h"

#include <sys/socket.h>

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace {

using asio::ip::tcp;

class AsioConnection : public TTcpConnection {
 public:
  explicit AsioConnection(tcp::socket socket)
      : socket_(std::move(socket)), buffer_(kMaxRequestBytes + 1) {}

  std::string ReadRequest() override {
    // n counts through the 0x00, so the request is the first n - 1 bytes; consume leaves any later
    // bytes for the next call.
    std::size_t n = asio::read_until(socket_, buffer_, '\0');  // throws on error or overflow
    std::string request(asio::buffers_begin(buffer_.data()),
                        asio::buffers_begin(buffer_.data()) + static_cast<std::ptrdiff_t>(n - 1));
    buffer_.consume(n);
    return request;
  }

  void Write(std::string_view bytes) override { asio::write(socket_, asio::buffer(bytes)); }

  void Close() override {
    std::lock_guard lock(mutex_);
    // Closing twice, or after the peer has left, does nothing; shutdown and close errors are
    // ignored.
    if (!socket_.is_open()) return;
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  bool IsOpen() const override {
    std::lock_guard lock(mutex_);
    return socket_.is_open();
  }

  // Called from the stopping thread: wakes a blocked read without closing
  // the descriptor under the owning thread's feet.
  void Interrupt() {
    std::lock_guard lock(mutex_);
    if (socket_.is_open()) ::shutdown(socket_.native_handle(), SHUT_RDWR);
  }

 private:
  mutable std::mutex mutex_;
  tcp::socket socket_;
  asio::streambuf buffer_;
};

}  // namespace

struct TTcpListener::State {
  uint16_t port;
  Execute execute;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread acceptThread;

  std::mutex mutex;
  std::condition_variable idle;
  std::list<AsioConnection*> connections;
  bool stopping = false;
  size_t running = 0;

  void Serve(AsioConnection& connection) {
    try {
      while (connection.IsOpen()) execute(connection);
    } catch (...) {
      // A read error, a handler error or a stop: the connection ends here.
    }
    connection.Close();
  }
};

TTcpListener::TTcpListener(uint16_t port, Execute execute) : state_(std::make_shared<State>()) {
  state_->port = port;
  state_->execute = std::move(execute);
}

TTcpListener::~TTcpListener() { Stop(); }

void TTcpListener::Start() {
  auto state = state_;
  try {
    asio::error_code ec;
    tcp::endpoint endpoint(tcp::v6(), state->port);
    state->acceptor.open(tcp::v6(), ec);
    if (!ec) {
      // One socket for every IPv4 and IPv6 address of the machine.
      state->acceptor.set_option(asio::ip::v6_only(false), ec);
    }
    // If opening IPv6 or making it dual-stack fails, the acceptor falls back to IPv4 only, and
    // that open throws on failure.
    if (ec) {
      if (state->acceptor.is_open()) state->acceptor.close();
      endpoint = tcp::endpoint(tcp::v4(), state->port);
      state->acceptor.open(tcp::v4());
    }
    state->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state->acceptor.bind(endpoint);
    state->acceptor.listen(asio::socket_base::max_listen_connections);
  } catch (const std::system_error& e) {
    if (state->acceptor.is_open()) state->acceptor.close();
    // what() appends the system's reason.
    throw std::system_error(e.code(), "cannot listen on port " + std::to_string(state->port));
  }

  state->acceptThread = std::thread([state] {
    for (;;) {
      asio::error_code ec;
      tcp::socket socket(state->io);
      state->acceptor.accept(socket, ec);
      std::unique_lock lock(state->mutex);
      // Stop shuts the acceptor down, which makes accept return with an error; the stopping flag,
      // checked under the mutex, tells that case apart from a transient error.
      if (state->stopping) return;
      if (ec) {
        // Out of descriptors or an aborted handshake: keep accepting, gently.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      auto* connection = new AsioConnection(std::move(socket));
      // std::list iterators stay valid across other inserts and erases, so the thread can later
      // erase its own entry.
      auto it = state->connections.insert(state->connections.end(), connection);
      ++state->running;
      lock.unlock();
      try {
        std::thread([state, connection, it] {
          state->Serve(*connection);
          std::lock_guard guard(state->mutex);
          state->connections.erase(it);
          delete connection;
          if (--state->running == 0) state->idle.notify_all();
        }).detach();
      } catch (const std::system_error&) {
        // No thread could be made: the connection is closed at once.
        std::lock_guard guard(state->mutex);
        state->connections.erase(it);
        delete connection;
        if (--state->running == 0) state->idle.notify_all();
      }
    }
  });
}

bool TTcpListener::Stop() {
  auto state = state_;
  {
    std::lock_guard lock(state->mutex);
    // A second Stop, such as the destructor's after StopListener, does not wait again and reports
    // whether all threads have finished by now.
    if (state->stopping) return state->running == 0;
    state->stopping = true;
    if (state->acceptor.is_open()) ::shutdown(state->acceptor.native_handle(), SHUT_RDWR);
    for (AsioConnection* c : state->connections) c->Interrupt();
  }
  // Joined outside the mutex, because the accept thread takes it after each accept.
  if (state->acceptThread.joinable()) state->acceptThread.join();
  if (state->acceptor.is_open()) {
    asio::error_code ignored;
    state->acceptor.close(ignored);
  }
  std::unique_lock lock(state->mutex);
  return state->idle.wait_for(lock, std::chrono::milliseconds(5000),
                              [&] { return state->running == 0; });
}

uint16_t TTcpListener::Port() const {
  asio::error_code ec;
  auto endpoint = state_->acceptor.local_endpoint(ec);
  // After Stop closes the acceptor, this falls back to the configured port, which may be 0.
  return ec ? state_->port : endpoint.port();
}

size_t TTcpListener::ActiveConnections() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}
