#pragma once
#include <string_view>

// One accepted TCP connection as a request handler sees it.
class TConnection {
 public:
  virtual ~TConnection() = default;
  // Writes the bytes whole, in one operation. Raises std::system_error when
  // the peer has gone or the connection was reset.
  virtual void Write(std::string_view bytes) = 0;
};
