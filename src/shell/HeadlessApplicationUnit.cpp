/*
 * Runs the listener with no window: pane lines go to standard output, the port to standard error,
 * and the process then sleeps in sigwait until SIGINT or SIGTERM. The constructor blocked both
 * signals, so they queue for that wait instead of ending the process.
 */
#include "shell/HeadlessApplicationUnit.h"

#include <pthread.h>

#include <iostream>
#include <system_error>

#include "shell/InterfaceServerUnit.h"
#include "shell/MessagePaneUnit.h"

namespace {
class TStdoutPane : public TMessagePane {
 public:
  void AppendLine(const std::string& line) override { std::cout << line << std::endl; }
};
}  // namespace

THeadlessApplication::THeadlessApplication() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

void THeadlessApplication::Run() {
  TStdoutPane pane;
  TInterfaceServer server(pane);
  try {
    server.StartListener();
  } catch (const std::system_error& e) {
    std::cerr << e.what() << std::endl;
    exitCode_ = 1;
    return;
  }
  // For scripts and tests that asked for port 0; the pane lines stay as they are.
  std::cerr << "listening on port " << server.Port() << std::endl;
  int received = 0;
  sigwait(&signals_, &received);
  server.StopListener();
}
