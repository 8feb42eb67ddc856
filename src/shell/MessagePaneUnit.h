#pragma once
#include <string>

// The main window's message pane as the non-window code sees it: the start
// and stop lines of the listener go there. Request handlers receive it and
// never write to it; only the main thread does.
class TMessagePane {
 public:
  virtual ~TMessagePane() = default;
  virtual void AppendLine(const std::string& line) = 0;
};
