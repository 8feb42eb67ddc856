#include "police/PoliceMessageHandlerUnit.h"

#include "config/LogFileUnit.h"
#include "police/BasePoliceUnit.h"
#include "shell/InterfaceUnit.h"

std::string police::TResponse::ToXml() const {
  if (!Guest) return "<PoliceResponse></PoliceResponse>";
  return "<PoliceResponse>" + GuestToXml(*Guest) + "</PoliceResponse>";
}

void TPoliceMessageHandler::HandleRequest(TConnection& connection, const std::string& request) {
  WriteLogLine("收到消息: \r\n" + request);
  // The request itself is not read: every request is a call for the guest.
  police::TResponse response;
  TBasePolice* driver = PoliceDriver;
  if (driver) response.Guest = driver->GetGuest();
  SendResponse(connection, response);
}

void TPoliceMessageHandler::SendResponse(TConnection& connection,
                                         const police::TResponse& response) {
  // Built before anything is logged or sent: a guest that cannot be reported
  // ends the request without a reply.
  std::string bytes = response.ToXml();
  WriteLogLine("返回结果: \r\n" + bytes);
  bytes.push_back('\0');
  try {
    connection.Write(bytes);
  } catch (...) {
    // The peer has gone; there is no one left to tell.
  }
}
