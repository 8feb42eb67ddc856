#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/DateTime.h"

namespace soci {
class session;
}

// Each room's last check-in time (T_Room) and the journal of issued cards
// (T_IssueCardRecord) in Client.db. The database and its tables exist
// beforehand; the store never creates them. Every operation runs under the
// store's lock, logs its error message as one line and returns normally.
class TDoorlockRecordManager {
 public:
  // Opens the database; a failure is logged and the connection stays closed
  // until the next operation tries again.
  explicit TDoorlockRecordManager(std::filesystem::path databasePath);
  ~TDoorlockRecordManager();

  // 0 when the room has no row, the column is empty, or the read fails.
  platform::TDateTime GetLastCheckInTime(const std::string& RoomNo);
  void SetLastCheckInTime(const std::string& RoomNo, platform::TDateTime LastCheckInTime);
  void AddRoom(const std::string& RoomNo, platform::TDateTime LastCheckInTime);
  void AddIssueCardRecord(const std::string& RegisterId, const std::string& CardNo,
                          const std::string& RoomNo, int32_t CardType,
                          platform::TDateTime LastCheckInTime, platform::TDateTime CheckInTime,
                          platform::TDateTime CheckOutTime, bool IsCopy,
                          const std::string& GuestName, platform::TDateTime OpratingTime);

  const std::filesystem::path DatabasePath;

 private:
  // Everything below runs with mutex_ held.

  // The open connection; opens it first when it is closed. Raises the
  // database layer's error when the file cannot be used.
  soci::session& OpenLocked();
  void AddRoomLocked(const std::string& RoomNo, platform::TDateTime LastCheckInTime);
  // Logs the error's message as one line. A database error also drops the
  // connection, so the next operation opens the file afresh.
  void FailLocked(const std::exception& error);

  std::mutex mutex_;
  std::unique_ptr<soci::session> Connection;  // empty while closed
};

extern TDoorlockRecordManager* DoorlockRecords;
