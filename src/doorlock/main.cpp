// The door-lock interface program: the shell run as the door-lock kind with
// the MF1 driver.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "doorlock/OptionUnit.h"
#include "doorlock/OstrelMF1_2009DoorlockUnit.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "shell/HeadlessApplicationUnit.h"
#include "shell/InterfaceServerUnit.h"
#include "shell/InterfaceUnit.h"
#ifdef DOORLOCK_WITH_GUI
#include "shell/GuiApplication.h"
#endif

namespace {

void Usage(const char* program) {
  std::printf(
      "Usage: %s [--dir DIR] [--headless]\n"
      "  --dir DIR    folder of Option.ini, the daily log and Client.db (default: the program's)\n"
      "  --headless   serve without a window; stop with SIGINT or SIGTERM\n",
      program);
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      platform::SetDataDir(argv[++i]);
    } else if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage(argv[0]);
      return 0;
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
      Usage(argv[0]);
      return 2;
    }
  }
#ifdef DOORLOCK_WITH_GUI
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    headless = true;
#else
  headless = true;
#endif
  // A peer that vanishes while we write must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Start-up, in the order the objects rely on: the options before the first
  // log line, the log before the store (which logs its failures), all of them
  // before the listener takes its first connection.
  const auto dataDir = platform::DataDir();
  // The options live until the process ends.
  LockOption = new TOption(dataDir / "Option.ini");
  LockOption->Load();
  SysOption = new TSysOption(dataDir / "Option.ini");
  SysOption->Load();
  auto log = std::make_unique<TLogFile>(TLogFile::FileNameFor(dataDir, platform::Now()));
  LogFile = log.get();
  auto records = std::make_unique<TDoorlockRecordManager>(dataDir / "Client.db");
  DoorlockRecords = records.get();

  int exitCode = 0;
  {
    std::unique_ptr<TApplication> application;
    THeadlessApplication* headlessApplication = nullptr;
    if (headless) {
      auto app = std::make_unique<THeadlessApplication>();
      headlessApplication = app.get();
      application = std::move(app);
#ifdef DOORLOCK_WITH_GUI
    } else {
      application = CreateGuiApplication(argc, argv);
#endif
    }
    auto driver = std::make_unique<TOstrelMF1_2009Doorlock>();
    try {
      RunInterface(*application, driver.get());
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      exitCode = 1;
    }
    if (headlessApplication && headlessApplication->ExitCode() != 0) exitCode = headlessApplication->ExitCode();

    if (AbandonedConnections.load()) {
      // A connection thread outlived the listener's wait and may still use
      // the driver, the store or the log: end without destroying them.
      std::cout.flush();
      std::_Exit(exitCode);
    }
    Doorlock = nullptr;
    driver.reset();
  }

  DoorlockRecords = nullptr;
  records.reset();
  LogFile = nullptr;
  log.reset();
  return exitCode;
}
