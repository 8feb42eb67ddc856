#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/ConnectionUnit.h"

// One accepted connection, served by a thread of its own with blocking
// calls. Bytes that follow a request's 0x00 stay buffered for the next read.
class TTcpConnection : public TConnection {
 public:
  // The most bytes a request may have before its 0x00.
  static constexpr size_t kMaxRequestBytes = 16384;

  virtual ~TTcpConnection() = default;
  // Waits without a time limit for the next 0x00 and returns the bytes before
  // it, consuming the 0x00. Raises std::system_error when the peer closes or
  // resets, when the listener stops, or when more than kMaxRequestBytes come
  // without a 0x00.
  virtual std::string ReadRequest() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

// Listens on every local address and serves each accepted connection on a
// thread of its own, with no pool and no limit. The execute callback serves
// one request; it is called again for as long as the connection stays open.
// An error that escapes it closes the connection and ends the thread.
class TTcpListener {
 public:
  using Execute = std::function<void(TTcpConnection&)>;

  TTcpListener(uint16_t port, Execute execute);
  ~TTcpListener();  // stops

  // Raises std::system_error (port and reason in its text) when the port
  // cannot be listened on.
  void Start();
  // Stops accepting, closes every open connection and waits up to 5000 ms for
  // the connection threads. False when some thread was still running then:
  // it keeps the listener's own state alive, but whatever else it uses must
  // then outlive it too.
  bool Stop();
  // The port listened on (the one the system chose when asked for 0).
  uint16_t Port() const;
  // Connection threads running now.
  size_t ActiveConnections() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
