#pragma once
#include <string>

#include "shell/ConnectionUnit.h"

class TMessagePane;

// A request handler of one interface kind: made for one request, given the
// connection and the decoded request text, writes at most one reply, and is
// destroyed. Errors it does not handle reach the dispatcher, which closes the
// connection without a reply.
class TMessageHandler {
 public:
  explicit TMessageHandler(TMessagePane* messagePane) : MessagePane(messagePane) {}
  virtual ~TMessageHandler() = default;
  virtual void HandleRequest(TConnection& connection, const std::string& request) = 0;

 protected:
  // Kept, never written: the pane belongs to the window's thread.
  TMessagePane* MessagePane;
};
