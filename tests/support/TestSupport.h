#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

// The entries of a daily log file (GBK), decoded and without their time
// stamps; an entry's later lines (those without a stamp) stay joined to it
// by CR LF. A missing file has none.
std::vector<std::string> ReadLogEntries(const std::filesystem::path& logFile);
void WriteFile(const std::filesystem::path& path, std::string_view content);

// A path that no one, root included, can create a file at: its parent is a
// regular file. Stands in for a read-only folder, which root would ignore.
std::filesystem::path UnwritablePath(const TempDir& dir, std::string_view name);

}  // namespace testsupport

#include <functional>

namespace testsupport {
// Runs check in a child process under the unprivileged user "nobody" (when we
// are root) so that file permissions apply; true when check returned true.
bool RunUnprivileged(const std::function<bool()>& check);
}  // namespace testsupport
