#include "config/LogFileUnit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "config/SysOptionUnit.h"
#include "platform/CodePage.h"

TLogFile* LogFile = nullptr;

namespace {

void PutDigits(char* at, int value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

// "yyyy-mm-dd hh:nn:ss ". Written by hand: it is made for every entry, and
// snprintf costs many times more; a moment outside the usual ranges takes
// the general way.
std::string Stamp(const platform::DateTimeParts& p) {
  auto within = [](int v, int limit) { return v >= 0 && v < limit; };
  if (!within(p.Year, 10000) || !within(p.Month, 100) || !within(p.Day, 100) ||
      !within(p.Hour, 100) || !within(p.Minute, 100) || !within(p.Second, 100)) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", p.Year, p.Month, p.Day,
                  p.Hour, p.Minute, p.Second);
    return stamp;
  }
  std::string stamp = "0000-00-00 00:00:00 ";
  PutDigits(&stamp[0], p.Year, 4);
  PutDigits(&stamp[5], p.Month, 2);
  PutDigits(&stamp[8], p.Day, 2);
  PutDigits(&stamp[11], p.Hour, 2);
  PutDigits(&stamp[14], p.Minute, 2);
  PutDigits(&stamp[17], p.Second, 2);
  return stamp;
}

}  // namespace

void TLogFile::WriteLine(std::string_view text) {
  if (SysOption && !SysOption->WriteLog) return;

  // Everything that may call out (the clock, the code page) happens before
  // the lock is taken.
  std::string entry = Stamp(platform::DecodeDateTime(platform::Now()));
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

void WriteLogLine(std::string_view text) {
  if (LogFile) LogFile->WriteLine(text);
}
