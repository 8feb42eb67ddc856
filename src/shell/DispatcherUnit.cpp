#include "shell/DispatcherUnit.h"

#include "doorlock/DoorlockMessageHandlerUnit.h"
#include "platform/CodePage.h"
#include "shell/InterfaceUnit.h"

std::unique_ptr<TMessageHandler> CreateMessageHandler(int kind, TMessagePane* pane) {
  switch (kind) {
    case kDoorlockKind:
      return std::make_unique<TDoorlockMessageHandler>(pane);
    default:
      return nullptr;
  }
}

void TCPServerExecute(TTcpConnection& connection, TMessagePane* pane) {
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
    throw;
  }
  closeUnlessKept();
}
