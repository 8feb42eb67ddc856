/*
 * Maps the interface kind to its request handler and serves one connection. The handler is made,
 * the request is read and checked as UTF-8, and the request is handed over. The close rule is
 * applied on both the normal and the error path.
 */
#include "shell/DispatcherUnit.h"

#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "hand/HandMessageHandlerUnit.h"
#include "member/MemberMessageHandlerUnit.h"
#include "platform/CodePage.h"
#include "police/PoliceMessageHandlerUnit.h"
#include "shell/InterfaceUnit.h"

std::unique_ptr<TMessageHandler> CreateMessageHandler(int kind, TMessagePane* pane) {
  switch (kind) {
    case kDoorlockKind:
      return std::make_unique<TDoorlockMessageHandler>(pane);
    case kPoliceKind:
      return std::make_unique<TPoliceMessageHandler>(pane);
    case kMemberKind:
      return std::make_unique<TMemberMessageHandler>(pane);
    case kHandKind:
      return std::make_unique<THandMessageHandler>(pane);
    default:
      return nullptr;
  }
}

void TCPServerExecute(TTcpConnection& connection, TMessagePane* pane) {
  // Read once, so the handler and the close rule both follow the same kind even if InterfaceKind
  // changes during the request.
  const int kind = InterfaceKind;
  auto closeUnlessKept = [&] {
    if (kind != kDoorlockKind || !KeepConnection.load()) connection.Close();
  };
  try {
    std::unique_ptr<TMessageHandler> handler = CreateMessageHandler(kind, pane);
    std::string bytes = connection.ReadRequest();
    std::string request = platform::IsValidUtf8(bytes) ? std::move(bytes) : std::string();
    if (handler) handler->HandleRequest(connection, request);
  } catch (...) {
    closeUnlessKept();
    // Closed first, then the error goes on to the listener unchanged.
    throw;
  }
  closeUnlessKept();
}
