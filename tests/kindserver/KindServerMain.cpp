// The shell run headless as any interface kind, with the test drivers of
// this folder (or none), for the end-to-end tests of the kinds that the
// door-lock program does not serve itself. Start-up and shutdown are those
// of the door-lock program.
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
#include "kindserver/TestDrivers.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "shell/HeadlessApplicationUnit.h"
#include "shell/InterfaceServerUnit.h"
#include "shell/InterfaceUnit.h"

namespace {

// Printed for any unknown or incomplete argument, and for a missing --dir or an out-of-range kind.
void Usage(const char* program) {
  std::printf(
      "Usage: %s --kind N --dir DIR [--no-driver]\n"
      "  --kind N      2 police, 3 member card, 4 hand card (1 door lock, without a driver)\n"
      "  --dir DIR     folder of Option.ini, the daily log and Client.db\n"
      "  --no-driver   install no driver\n",
      program);
}

}  // namespace

int main(int argc, char** argv) {
  int kind = 0;
  bool dirGiven = false, withDriver = true;
  // Arguments come in any order, and a later --kind or --dir replaces an earlier one. A flag
  // missing its value falls through to Usage.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
      kind = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      // Set before DataDir is read below, so every file lives in the given folder.
      platform::SetDataDir(argv[++i]);
      dirGiven = true;
    } else if (std::strcmp(argv[i], "--no-driver") == 0) {
      withDriver = false;
    } else {
      Usage(argv[0]);
      return 2;
    }
  }
  if (kind < kDoorlockKind || kind > kHandKind || !dirGiven) {
    Usage(argv[0]);
    return 2;
  }
  // On POSIX, ignoring SIGPIPE turns a write to a closed peer into an error instead of killing the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  const auto dataDir = platform::DataDir();
  // LockOption and SysOption read the same Option.ini.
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
    THeadlessApplication application;
    kindserver::TTrace trace(dataDir);
    kindserver::TTestPolice police(trace);
    kindserver::TTestHand hand(trace);
    kindserver::TTestMember member(trace);
    TDrivers drivers;
    // Only the chosen kind's driver is installed, and the door-lock kind never gets one.
    if (withDriver && kind == kPoliceKind) drivers.Police = &police;
    if (withDriver && kind == kMemberKind) drivers.Member = &member;
    if (withDriver && kind == kHandKind) drivers.Hand = &hand;
    try {
      RunInterfaceAs(kind, application, drivers);
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
      exitCode = 1;
    }
    // A non-zero exit code from the application replaces the one from the catch.
    if (application.ExitCode() != 0) exitCode = application.ExitCode();
    if (AbandonedConnections.load()) {
      std::cout.flush();
      // std::_Exit runs no destructors or atexit handlers, so output is flushed by hand first.
      std::_Exit(exitCode);
    }
    // The driver globals are cleared before the test drivers they may point at go out of scope.
    PoliceDriver = nullptr;
    HandDriver = nullptr;
    MemberDriver = nullptr;
  }

  // Each global is cleared before the object it points at is freed.
  DoorlockRecords = nullptr;
  records.reset();
  LogFile = nullptr;
  log.reset();
  return exitCode;
}
