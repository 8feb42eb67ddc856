#include "config/LogFileUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "config/SysOptionUnit.h"
#include "platform/CodePage.h"

TLogFile* LogFile = nullptr;

void TLogFile::WriteLine(std::string_view text) {
  if (SysOption && !SysOption->WriteLog) return;

  // Everything that may call out (the clock, the code page) happens before
  // the lock is taken.
  platform::DateTimeParts p = platform::DecodeDateTime(platform::Now());
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", p.Year, p.Month, p.Day,
                p.Hour, p.Minute, p.Second);
  std::string entry = stamp;
  entry += platform::Utf8ToGbk(text);
  entry += "\r\n";

  std::lock_guard lock(mutex_);
  int fd = open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* data = entry.data();
  size_t left = entry.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

std::filesystem::path TLogFile::FileNameFor(const std::filesystem::path& dir,
                                            platform::TDateTime start) {
  platform::DateTimeParts p = platform::DecodeDateTime(start);
  char name[32];
  std::snprintf(name, sizeof name, "%04d%02d%02d.LOG", p.Year, p.Month, p.Day);
  return dir / name;
}
