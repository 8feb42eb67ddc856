#pragma once
#include <csignal>

#include "shell/InterfaceUnit.h"

// The application object of a machine without a display: the main window's
// start-up and shutdown without the window. The pane's lines go to standard
// output; SIGINT or SIGTERM closes the "window".
class THeadlessApplication : public TApplication {
 public:
  // Blocks SIGINT and SIGTERM for the calling thread and every thread it
  // starts afterwards, so that only Run's wait receives them. Call it before
  // any other thread exists.
  THeadlessApplication();
  void Run() override;
  // 0, or 1 when the listener could not start.
  int ExitCode() const { return exitCode_; }

 private:
  sigset_t signals_;
  int exitCode_ = 0;
};
