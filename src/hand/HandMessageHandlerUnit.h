#pragma once
#include <string>

#include "shell/MessageHandlerUnit.h"

namespace hand {

// The hand-card reply: every element is always present.
struct TResponse {
  std::string RequestID;  // nothing sets it
  std::string ResultCode;
  std::string ResultMessage;
  std::string HandNo;

  // Concatenated as it stands: no declaration, no white space, no escaping.
  std::string ToXml() const;
};

}  // namespace hand

// Serves one "IssueHand", "ReadHand" or "EraseHand" request through the
// installed hand-card driver. Only the root's "type" attribute is read.
class THandMessageHandler : public TMessageHandler {
 public:
  using TMessageHandler::TMessageHandler;

  void HandleRequest(TConnection& connection, const std::string& request) override;

  // Writes the reply; a write error is logged as its message alone.
  void SendResponse(TConnection& connection, const hand::TResponse& response);

 private:
  // Each starts the hand number empty and fails when no driver is installed.
  bool DoIssueHand(std::string& handNo);
  bool DoReadHand(std::string& handNo);
  bool DoEraseHand(std::string& handNo);
};
