#pragma once
#include <string>
#include <string_view>
#include <system_error>

#include "shell/ConnectionUnit.h"

namespace testsupport {

// A connection that keeps what a handler writes, or fails the write the way
// a vanished peer does.
struct FakeConnection : TConnection {
  std::string written;
  bool fail = false;
  std::errc error = std::errc::connection_reset;
  void Write(std::string_view bytes) override {
    if (fail) throw std::system_error(std::make_error_code(error));
    written.append(bytes);
  }
};

}  // namespace testsupport
