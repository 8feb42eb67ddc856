#pragma once
#include <cstdint>
#include <string>

#include "platform/DateTime.h"

class TBaseDoorlock;

// What a card issue needs, from a request or from the test dialog. The
// request moves its times by the delay settings before it gets here; the
// test dialog passes them as typed.
struct TCardIssue {
  std::string RegisterId;
  std::string RoomBuildingCode;
  std::string RoomFloorCode;
  std::string RoomNo;
  std::string GuestName;
  platform::TDateTime CheckIn = 0;
  platform::TDateTime CheckOut = 0;
  bool IsCopy = false;
};

// The room key: the three codes joined, exactly as received.
std::string RoomKey(const TCardIssue& issue);

// Chooses the card's start of validity (UseNativeDoorlockDb: now minus
// DelayMinutes for a new card, the room's stored time for a copy, stored at
// once when the room had none), writes the card through the driver (none:
// not written), remembers a new card's start for the room, and journals the
// attempt when SaveDoorlockRecord is on. Returns whether the card was
// written; cardNo is set only then.
bool IssueCardWithRecords(TBaseDoorlock* driver, const TCardIssue& issue, int64_t& cardNo);
