#pragma once
#include <string>

#include "shell/MessageHandlerUnit.h"

struct TPoliceGuest;

namespace police {

// The police reply: the guest to report, or none.
struct TResponse {
  const TPoliceGuest* Guest = nullptr;  // the driver's record, only read

  // "<PoliceResponse>" + the guest document + "</PoliceResponse>", or the
  // empty "<PoliceResponse></PoliceResponse>" without a guest. Raises what
  // GuestToXml raises.
  std::string ToXml() const;
};

}  // namespace police

// Answers every request, whatever it says, with the guest that the installed
// police driver holds.
class TPoliceMessageHandler : public TMessageHandler {
 public:
  using TMessageHandler::TMessageHandler;

  void HandleRequest(TConnection& connection, const std::string& request) override;

  // Logs the reply, then writes it; a write error is dropped without a word.
  void SendResponse(TConnection& connection, const police::TResponse& response);
};
