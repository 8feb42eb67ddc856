#include <cstdio>
#include <cstring>
#include <string>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) platform::SetDataDir(argv[++i]);
  }
  TSysOption sysOption(platform::DataDir() / "Option.ini");
  sysOption.Load();
  SysOption = &sysOption;
  TLogFile log(TLogFile::FileNameFor(platform::DataDir(), platform::Now()));
  LogFile = &log;
  LogFile->WriteLine("启动");
  LogFile = nullptr;
  return 0;
}
