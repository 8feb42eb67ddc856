#pragma once
#include <cstdint>
#include <string>

#include "shell/MessageHandlerUnit.h"

namespace pugi {
class xml_node;
}

// The door-lock reply: every element is always present.
struct TResponse {
  std::string RequestID;  // nothing sets it
  std::string ResultCode;
  std::string ResultMessage;
  int64_t CardNo = 0;

  // Concatenated as it stands: no declaration, no white space, no escaping.
  std::string ToXml() const;
};

// Serves one "IssueCard", "ReadCard" or "EraseCard" request through the
// installed lock driver.
class TDoorlockMessageHandler : public TMessageHandler {
 public:
  using TMessageHandler::TMessageHandler;

  void HandleRequest(TConnection& connection, const std::string& request) override;

  bool DoIssueCard(const pugi::xml_node& root, int64_t& cardNo);
  bool DoReadCard(int64_t& cardNo);
  bool DoEraseCard();

  void SendResponse(TConnection& connection, const TResponse& response);
};

// True for a number other than zero or "True" in any letter case.
bool BoolText(const std::string& text);
