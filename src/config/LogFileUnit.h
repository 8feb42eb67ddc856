#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

// The daily log: one file named after the day the process started, each
// entry "yyyy-mm-dd hh:nn:ss " + text + CR LF in GBK. The file is opened and
// closed for every entry, so other programs can read it while we run, and a
// file error drops that one entry without telling the caller.
class TLogFile {
 public:
  explicit TLogFile(std::filesystem::path fileName) : FileName(std::move(fileName)) {}

  // Appends one entry when SysOption->WriteLog is on (or when no system
  // options exist). The log's lock is the innermost of the process: nothing
  // is called while it is held.
  void WriteLine(std::string_view text);

  // "<dir>/yyyymmdd.LOG" for the given start moment.
  static std::filesystem::path FileNameFor(const std::filesystem::path& dir,
                                           platform::TDateTime start);

  const std::filesystem::path FileName;

 private:
  std::mutex mutex_;
};

extern TLogFile* LogFile;

// One entry in the process's log, when there is one (tests and tools may
// run without).
void WriteLogLine(std::string_view text);
