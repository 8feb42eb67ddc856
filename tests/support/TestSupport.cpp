/*
 * File helpers for tests: a scoped temporary folder, whole-file reads and writes, splitting a GBK
 * log into entries, a path that cannot be created, and running a check in a child process with
 * lower privileges.
 */
#include "support/TestSupport.h"

#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "platform/CodePage.h"

namespace testsupport {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "doorlock-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder, so path_ names a folder that
  // exists.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  // A missing file leaves the stream failed, and the result is an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> ReadLogEntries(const std::filesystem::path& logFile) {
  const std::string text = platform::GbkToUtf8(ReadFile(logFile));
  // A stamp is 20 characters, date, space, time and a trailing space, which substr(20) removes.
  // match_continuous anchors the match at the start of the line. Unstamped lines before the first
  // entry are dropped.
  const std::regex stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
  std::vector<std::string> entries;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (std::regex_search(line, stamp, std::regex_constants::match_continuous)) {
      entries.push_back(line.substr(20));
    } else if (!entries.empty()) {
      entries.back() += "\r\n" + line;
    }
    // Moves past the CR LF. On the last line this goes beyond the text size and ends the loop.
    pos = end + 2;
  }
  return entries;
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::filesystem::path UnwritablePath(const TempDir& dir, std::string_view name) {
  auto blocker = dir / "not-a-folder";
  WriteFile(blocker, "x");
  return blocker / name;
}

}  // namespace testsupport

#include <sys/wait.h>

namespace testsupport {
bool RunUnprivileged(const std::function<bool()>& check) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The group is changed before the user, because after giving up the root user id the process
    // could no longer change its group. A failure exits with 2, so the call reports false.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    // The check's result comes back only as the child's exit status, so any state the check
    // changes stays in the child.
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace testsupport
