#pragma once
// What every request-path fuzz target shares: a data folder in memory, the
// process-wide objects of start-up (options, log, record store), and a
// connection that plays raw bytes into the real dispatcher.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/TcpListenerUnit.h"

namespace fuzzing {

// One accepted connection whose peer sent `input` and then closed its
// sending side. Requests are cut from it as the listener's connections cut
// them: up to a 0x00, at most TTcpConnection::kMaxRequestBytes before it,
// what follows kept for the next read. Every third write fails as a reset
// peer would make it fail.
class TFakeConnection : public TTcpConnection {
 public:
  explicit TFakeConnection(std::string_view input) : input_(input) {}

  std::string ReadRequest() override;
  void Write(std::string_view bytes) override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }

  size_t RequestsRead() const { return requestsRead_; }
  const std::vector<std::string>& Replies() const { return replies_; }

 private:
  std::string_view input_;
  bool open_ = true;
  size_t requestsRead_ = 0;
  size_t writes_ = 0;
  size_t writesOfThisRequest_ = 0;
  std::vector<std::string> replies_;
};

// Start-up as the program does it, once per process: Option.ini, the log
// (written to /dev/null, so that every line still goes through its
// conversion and lock) and Client.db in a fresh folder under /dev/shm.
// `iniLines` is appended to the [DoorlockOption] section.
const std::filesystem::path& StartUp(int32_t kind, const std::string& iniLines = "");

// Serves the connection as a listener thread would: the dispatcher again
// and again while the connection stays open; an error ends it. `before` is
// called before each request with its index within the input. Checks the
// framing of what was written back and aborts on a breach.
void Serve(TFakeConnection& connection, void (*before)(size_t requestIndex) = nullptr);

// Empties the record store's tables now and then, so that a long run keeps
// a small database.
void TrimDatabase();

}  // namespace fuzzing
