#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "shell/MessagePaneUnit.h"

// Set when a listener stopped with connection threads still running: the
// objects those threads use (driver, record store, log) must then not be
// destroyed, and the program ends without tearing them down.
extern std::atomic<bool> AbandonedConnections;

class TTcpListener;

// The non-window half of the main window: the listener of the current
// interface kind on its port, with the start and stop lines in the pane.
// The Qt main window and the headless program both own one.
class TInterfaceServer {
 public:
  explicit TInterfaceServer(TMessagePane& pane);
  ~TInterfaceServer();  // stops the listener

  // Appends the kind's start message, then listens on the kind's port on
  // every local address. Raises std::system_error naming the port and the
  // system's reason when it cannot listen; the start line stays in the pane.
  void StartListener();
  // Stops accepting, closes every open connection, waits up to 5000 ms for
  // the connection threads, then appends the stop message. False when a
  // connection thread was still running after the wait (see
  // AbandonedConnections).
  bool StopListener();
  // The port actually listened on (useful when the setting is 0).
  unsigned short Port() const;

 private:
  TMessagePane& pane_;
  std::unique_ptr<TTcpListener> TCPServer;
};
