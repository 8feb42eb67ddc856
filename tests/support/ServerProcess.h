#pragma once
// The real program started in a data folder of its own, and a TCP client.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class ServerProcess {
 public:
  // Starts the program headless with --dir dataDir and waits until it
  // listens. env: extra environment variables (the encoder stand-in's).
  explicit ServerProcess(const std::filesystem::path& dataDir,
                         const std::map<std::string, std::string>& env = {});
  // Starts any program that serves like it (it writes "listening on port N"
  // to standard error once it listens) with the given arguments, and waits.
  ServerProcess(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {});
  ~ServerProcess();  // SIGKILL if still running

  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool started() const { return port_ != 0; }
  // SIGTERM, then waits; returns the exit status.
  int Stop();
  std::string Stdout() const { return stdout_; }
  std::string Stderr() const { return stderr_; }

 private:
  void Launch(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  void Drain(bool wait);
  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  uint16_t port_ = 0;
  std::string stdout_, stderr_;
  std::optional<int> status_;
};

// Runs the program to completion (for start-up failures) and returns its status.
int RunProgram(const std::vector<std::string>& args, std::string* out, std::string* err);

class Client {
 public:
  explicit Client(uint16_t port);
  ~Client();
  Client(Client&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  void Send(std::string_view bytes);
  // Sends the request and its 0x00.
  void SendRequest(std::string_view request) {
    std::string b(request);
    b.push_back('\0');
    Send(b);
  }
  // Bytes up to and including the next 0x00; nullopt when the server closed
  // (or reset) first.
  std::optional<std::string> ReadReply();
  // True when the server has closed the connection (EOF) with no more bytes.
  bool ServerClosed();
  // True when nothing arrives and the connection stays open for the wait.
  bool Silent(std::chrono::milliseconds wait);
  void Close();
  void Reset();  // close with RST

 private:
  int fd_ = -1;
  std::string pending_;
};

// Doorlock request documents.
std::string IssueCardRequest(const std::string& room = "01", const std::string& copy = "0",
                             const std::string& keep = "",
                             const std::string& checkIn = "2024-01-15",
                             const std::string& checkInTime = "14:00:00");
inline std::string ReadCardRequest() {
  return "<Request type=\"ReadCard\"/>";
}
inline std::string EraseCardRequest() {
  return "<Request type=\"EraseCard\"/>";
}
std::string DoorResponse(const std::string& code, const std::string& message, int64_t cardNo);

// The daily log of a data folder, decoded from GBK, and its entries without
// their time stamps.
std::vector<std::string> LogEntries(const std::filesystem::path& dataDir);
// Creates Client.db from the schema.
void CreateDatabase(const std::filesystem::path& dbPath);
std::vector<std::vector<std::string>> Query(const std::filesystem::path& dbPath,
                                            const std::string& sql);

}  // namespace testsupport
