/*
 * Issues one card and keeps the room store in step with it: chooses the card's start of validity,
 * calls the driver, then records the room's start and a journal row in DoorlockRecords, but only
 * when that store exists.
 */
#include "doorlock/CardIssueUnit.h"

#include "config/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"

// No separator is placed between the codes, so building "1", floor "23", room "4" and building
// "12", floor "3", room "4" both give "1234".
std::string RoomKey(const TCardIssue& issue) {
  return issue.RoomBuildingCode + issue.RoomFloorCode + issue.RoomNo;
}

bool IssueCardWithRecords(TBaseDoorlock* driver, const TCardIssue& issue, int64_t& cardNo) {
  const std::string roomKey = RoomKey(issue);
  const bool useNativeDb = SysOption->UseNativeDoorlockDb;
  const int delay = SysOption->DelayMinutes;

  platform::TDateTime cardCheckIn = issue.CheckIn;
  if (useNativeDb) {
    if (!issue.IsCopy) {
      cardCheckIn = platform::IncMinutes(platform::Now(), -delay);
    } else {
      // GetLastCheckInTime returns 0 for an unknown room, a NULL time, and a database error alike,
      // so each of these cases takes a fresh now-minus-delay start.
      cardCheckIn = DoorlockRecords ? DoorlockRecords->GetLastCheckInTime(roomKey) : 0;
      if (cardCheckIn == 0) {
        cardCheckIn = platform::IncMinutes(platform::Now(), -delay);
        // This is stored before the driver runs, so the room keeps this start even if the card is
        // not written.
        if (DoorlockRecords) DoorlockRecords->AddRoom(roomKey, cardCheckIn);
      }
    }
  }

  bool written = false;
  if (driver) {
    written = driver->IssueCard(issue.RegisterId, issue.RoomBuildingCode, issue.RoomFloorCode,
                                issue.RoomNo, issue.GuestName, cardCheckIn, cardCheckIn,
                                issue.CheckOut, issue.CheckOut, issue.IsCopy, cardNo);
  }

  if (DoorlockRecords) {
    if (written && useNativeDb && !issue.IsCopy) {
      // Only a written new card moves the room's start; copies reuse it so that they share the
      // original's validity.
      DoorlockRecords->SetLastCheckInTime(roomKey, cardCheckIn);
    }
    if (SysOption->SaveDoorlockRecord) {
      // Failed attempts are journaled too, with card number "0".
      DoorlockRecords->AddIssueCardRecord(issue.RegisterId, written ? std::to_string(cardNo) : "0",
                                          roomKey, 1, cardCheckIn, issue.CheckIn, issue.CheckOut,
                                          issue.IsCopy, issue.GuestName, platform::Now());
    }
  }
  return written;
}
