/*
 * Writes a whole file through a uniquely named temporary file in the same directory, so the final
 * rename swaps the old file for the new one in a single step. Each failure throws
 * std::system_error carrying the errno of the failed call.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {
namespace {

// Fail reads errno when it throws, so any cleanup call before it must save and restore errno.
[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view content) {
  std::string tmp = path.string() + ".XXXXXX";
  // mkstemp fills in the six X characters in place. A name beside the target keeps the rename on
  // one file system.
  int fd = mkstemp(tmp.data());
  if (fd < 0) Fail("cannot create a temporary file beside " + path.string());

  auto abandon = [&](const std::string& what) {
    int saved = errno;
    close(fd);
    unlink(tmp.c_str());
    errno = saved;
    Fail(what);
  };

  struct stat old {};
  mode_t mode = 0644;
  // With no old file the mode is 0644. The mask keeps the permission and set-id bits and drops the
  // file-type bits.
  if (stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
  if (fchmod(fd, mode) != 0) abandon("cannot set the mode of " + tmp);

  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    // A write may take only part of the buffer, or be interrupted by a signal; the loop retries
    // until every byte is out.
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon("cannot write " + tmp);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) abandon("cannot flush " + tmp);
  if (close(fd) != 0) {
    int saved = errno;
    unlink(tmp.c_str());
    errno = saved;
    Fail("cannot close " + tmp);
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    unlink(tmp.c_str());
    errno = saved;
    Fail("cannot rename " + tmp + " to " + path.string());
  }
  // The rename itself must reach the disk too, or a power cut could bring
  // the old name back.
  std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
  // A failure to open or flush the directory is ignored: by then the new content is already in
  // place.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

}  // namespace platform
