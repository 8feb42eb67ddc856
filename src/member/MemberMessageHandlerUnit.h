#pragma once
#include <cstdint>
#include <string>

#include "shell/MessageHandlerUnit.h"

namespace pugi {
class xml_node;
}

namespace member {

// The member-card reply: every element is always present.
struct TResponse {
  std::string RequestID;  // nothing sets it
  std::string ResultCode;
  std::string ResultMessage;
  std::string CardNo;
  std::string Password;
  std::string ExpireDate;
  std::string GuestName;
  std::string Score;

  // Concatenated as it stands: no declaration, no white space, no escaping.
  // The password element comes last.
  std::string ToXml() const;
};

}  // namespace member

// Serves one "WriteMemberCard", "ReadMemberCard" or print request through the
// installed member-card driver. The print type is "PrintMemberCard" followed
// by a double quote. Data are the root's child elements by position.
class TMemberMessageHandler : public TMessageHandler {
 public:
  using TMessageHandler::TMessageHandler;

  void HandleRequest(TConnection& connection, const std::string& request) override;

  // Writes the reply; a write error is dropped without a word.
  void SendResponse(TConnection& connection, const member::TResponse& response);

 private:
  // The children are read before the driver is looked at, so a missing one
  // is an error even without a driver; each fails when no driver is installed.
  bool DoWriteMemberCard(const pugi::xml_node& root);
  bool DoReadMemberCard(bool readFlag, int32_t channel, std::string& cardNo, std::string& password,
                        std::string& expireDate, std::string& guestName, std::string& score);
  bool DoPrintMemberCard(const pugi::xml_node& root);
};
