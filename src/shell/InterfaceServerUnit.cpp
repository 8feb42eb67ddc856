/*
 * Owns at most one TTcpListener for the current interface kind and routes each accepted connection
 * to TCPServerExecute with the pane. It writes the kind's start line before listening and the stop
 * line after stopping.
 */
#include "shell/InterfaceServerUnit.h"

#include <system_error>

#include "shell/DispatcherUnit.h"
#include "shell/InterfaceUnit.h"
#include "shell/TcpListenerUnit.h"

std::atomic<bool> AbandonedConnections{false};

TInterfaceServer::TInterfaceServer(TMessagePane& pane) : pane_(pane) {}

TInterfaceServer::~TInterfaceServer() {
  if (TCPServer) StopListener();
}

void TInterfaceServer::StartListener() {
  const int kind = InterfaceKind;
  const int32_t port = KindPort(kind);
  pane_.AppendLine(KindInfo(kind).StartMessage);
  // The setting is 32-bit, so anything outside 0 to 65535 fails here, before a listener exists,
  // and the destructor then has nothing to stop.
  if (port < 0 || port > 65535) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                            "cannot listen on port " + std::to_string(port));
  }
  TMessagePane* pane = &pane_;
  auto listener = std::make_unique<TTcpListener>(
      static_cast<uint16_t>(port), [pane](TTcpConnection& c) { TCPServerExecute(c, pane); });
  listener->Start();
  // Stored only after Start succeeds: a failed start leaves TCPServer empty and Port at 0.
  TCPServer = std::move(listener);
}

bool TInterfaceServer::StopListener() {
  bool finished = true;
  if (TCPServer) {
    finished = TCPServer->Stop();
    if (!finished) AbandonedConnections.store(true);
    TCPServer.reset();
  }
  pane_.AppendLine(kStopMessage);
  return finished;
}

unsigned short TInterfaceServer::Port() const { return TCPServer ? TCPServer->Port() : 0; }
