#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/DateTime.h"

// The card encoder as the rest of the system sees it. A driver replaces the
// operations its encoder supports; the others keep these defaults. One
// encoder serves one operation at a time, so a driver holds DriverLock for
// the whole of OpenPort, Beep, ClosePort, IssueCard, ReadCard and EraseCard
// (not ShowOptions). The lock is re-entrant because a driver beeps on itself
// inside the card operations.
class TBaseDoorlock {
 public:
  virtual ~TBaseDoorlock() = default;

  virtual void ShowOptions() {}
  virtual bool OpenPort() { return false; }
  virtual void Beep() {}
  virtual bool ClosePort() { return false; }
  // True exactly when the card was written; CardNo is set only then.
  virtual bool IssueCard(const std::string& RegisterId, const std::string& RoomBuildingCode,
                         const std::string& RoomFloorCode, const std::string& RoomNo,
                         const std::string& GuestName, platform::TDateTime CheckInDate,
                         platform::TDateTime CheckInTime, platform::TDateTime CheckOutDate,
                         platform::TDateTime CheckOutTime, bool IsCopy, int64_t& CardNo) {
    (void)RegisterId, (void)RoomBuildingCode, (void)RoomFloorCode, (void)RoomNo, (void)GuestName;
    (void)CheckInDate, (void)CheckInTime, (void)CheckOutDate, (void)CheckOutTime, (void)IsCopy;
    (void)CardNo;
    return false;
  }
  // True exactly when a card was read and its number found; CardNo set only then.
  virtual bool ReadCard(int64_t& CardNo) {
    (void)CardNo;
    return false;
  }
  virtual bool EraseCard() { return false; }

 protected:
  std::recursive_mutex DriverLock;
};
