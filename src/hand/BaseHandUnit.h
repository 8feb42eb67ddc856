#pragma once
#include <string>

// The hand-card encoder as the rest of the system sees it. A driver replaces
// the operations its device supports; the others keep these defaults. The
// hand number is an output only: callers pass an empty string and read what
// the driver leaves in it (UTF-8). The request handler and the test dialog
// call the driver without a lock; a driver whose device serves one operation
// at a time serialises its operations itself.
class TBaseHand {
 public:
  virtual ~TBaseHand() = default;

  virtual void ShowOptions() {}
  virtual bool OpenPort() { return false; }
  virtual void Beep() {}
  virtual bool ClosePort() { return false; }
  // True on success. The defaults fail and leave the hand number untouched.
  virtual bool IssueHand(std::string& HandNo) {
    (void)HandNo;
    return false;
  }
  virtual bool ReadHand(std::string& HandNo) {
    (void)HandNo;
    return false;
  }
  virtual bool EraseHand(std::string& HandNo) {
    (void)HandNo;
    return false;
  }
};
