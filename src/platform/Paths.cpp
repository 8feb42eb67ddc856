/*
 * Finds the program's folders. The executable's folder comes from the /proc/self/exe link. The
 * data folder is whatever SetDataDir last stored, made absolute, and one mutex guards it so any
 * thread may call either function.
 */
#include "platform/Paths.h"

#include <mutex>

namespace platform {
namespace {
std::mutex gMutex;
std::filesystem::path gDataDir;
}  // namespace

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the working folder stands in.
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

std::filesystem::path DataDir() {
  std::lock_guard lock(gMutex);
  return gDataDir.empty() ? ExecutableDir() : gDataDir;
}

void SetDataDir(const std::filesystem::path& dir) {
  std::lock_guard lock(gMutex);
  gDataDir = std::filesystem::absolute(dir);
}

}  // namespace platform
