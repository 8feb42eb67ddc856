#include "doorlock/DoorlockRecordManagerUnit.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "config/LogFileUnit.h"

TDoorlockRecordManager* DoorlockRecords = nullptr;

namespace {

// How long a statement waits for a lock that another program (the sqlite3
// shell, a backup) holds on the file before it fails. Long enough to ride out
// another writer's commit, short enough that a card issue queued behind the
// store's lock is not held up for long when the file stays locked.
constexpr int kBusyTimeoutSeconds = 2;

constexpr long long kMsPerDay = 86400000;

// SQLite opens "file:" URIs (Debian's library is built with SQLITE_USE_URI),
// and mode=rw makes a missing file an error instead of a new empty database.
// Were URIs ever off, the name would be taken as a path below a folder
// "file:", which does not exist, so the open would still fail rather than
// create anything. Every byte outside the unreserved set is percent-encoded,
// which also keeps blanks and quotes out of SOCI's key=value string.
std::string ConnectString(const std::filesystem::path& databasePath) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : std::filesystem::absolute(databasePath).string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  uri += "?mode=rw";
  return "db=" + uri + " timeout=" + std::to_string(kBusyTimeoutSeconds);
}

// A date-time column value: text "YYYY-MM-DD HH:MM:SS.mmm" in local time, or
// NULL for 0 (no time).
struct DbTime {
  std::string Text;
  soci::indicator Ind = soci::i_null;
};

// The encoder's second number: the seconds of the day rounded to nearest,
// ties to even, never carried into the next day.
long long SecondNumber(platform::TDateTime t) {
  return std::llrint(std::fabs(t - std::trunc(t)) * 86400);
}

// The encoder also takes the whole days, truncated. The text keeps the
// milliseconds; where the value read back would land on another second
// number (a hair's breadth from a half second) the millisecond is moved
// towards the encoder's second, and it never reaches the next day.
DbTime ToDb(platform::TDateTime t) {
  DbTime v;
  if (t == 0) return v;
  const double whole = std::trunc(t);
  const long long second = SecondNumber(t);
  platform::DateTimeParts parts = platform::DecodeDateTime(whole);
  auto setTime = [&parts](long long ms) {
    parts.Hour = static_cast<int>(ms / 3600000);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.Millisecond = static_cast<int>(ms % 1000);
    return parts;
  };
  long long ms = std::clamp(std::llround(std::fabs(t - whole) * kMsPerDay), 0LL, kMsPerDay - 1);
  if (SecondNumber(platform::EncodeDateTime(setTime(ms))) != second) {
    ms = std::clamp(std::clamp(ms, second * 1000 - 499, second * 1000 + 499), 0LL, kMsPerDay - 1);
    setTime(ms);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.Year, parts.Month,
                parts.Day, parts.Hour, parts.Minute, parts.Second, parts.Millisecond);
  v.Text = text;
  v.Ind = soci::i_ok;
  return v;
}

// Empty and NULL are no time; text that is no date-time raises an error.
platform::TDateTime FromDb(const std::string& text, soci::indicator ind) {
  if (ind == soci::i_null || text.empty()) return 0;
  return platform::StrToDateTime(text);
}

}  // namespace

TDoorlockRecordManager::TDoorlockRecordManager(std::filesystem::path databasePath)
    : DatabasePath(std::move(databasePath)) {
  std::lock_guard lock(mutex_);
  try {
    OpenLocked();
  } catch (const std::exception& e) {
    FailLocked(e);
  }
}

TDoorlockRecordManager::~TDoorlockRecordManager() = default;

soci::session& TDoorlockRecordManager::OpenLocked() {
  if (!Connection) {
    try {
      auto session = std::make_unique<soci::session>(soci::sqlite3, ConnectString(DatabasePath));
      // FULL is SQLite's default; stated here because a returned journal row
      // must already be on disk: each statement commits on its own, and in
      // rollback-journal mode FULL syncs the file before the commit returns.
      *session << "pragma synchronous=FULL";
      // Opening reads nothing yet; reading the schema makes a file that is
      // not a database fail here rather than at the first statement.
      int objects = 0;
      *session << "select count(*) from sqlite_master", soci::into(objects);
      Connection = std::move(session);
    } catch (const soci::soci_error& e) {
      // SQLite's own text does not say which file it could not use.
      throw soci::soci_error(e.get_error_message() + ": " + DatabasePath.string());
    }
  }
  return *Connection;
}

void TDoorlockRecordManager::FailLocked(const std::exception& error) {
  if (auto* dbError = dynamic_cast<const soci::soci_error*>(&error)) {
    // A removed or replaced file, or an I/O fault, leaves the connection
    // useless; which error means that is not reliably told apart, so every
    // database error makes the next operation open the file again.
    Connection.reset();
    WriteLogLine(dbError->get_error_message());
  } else {
    WriteLogLine(error.what());
  }
}

platform::TDateTime TDoorlockRecordManager::GetLastCheckInTime(const std::string& RoomNo) {
  std::lock_guard lock(mutex_);
  try {
    soci::session& db = OpenLocked();
    std::string text;
    soci::indicator ind = soci::i_null;
    soci::statement st = (db.prepare << "select LastCheckInTime from T_Room where RoomNo=:RoomNo",
                          soci::use(RoomNo, "RoomNo"), soci::into(text, ind));
    if (!st.execute(true)) return 0;
    return FromDb(text, ind);
  } catch (const std::exception& e) {
    FailLocked(e);
    return 0;
  }
}

void TDoorlockRecordManager::SetLastCheckInTime(const std::string& RoomNo,
                                                platform::TDateTime LastCheckInTime) {
  std::lock_guard lock(mutex_);
  try {
    soci::session& db = OpenLocked();
    DbTime time = ToDb(LastCheckInTime);
    soci::statement st =
        (db.prepare << "update T_Room set LastCheckInTime=:LastCheckInTime where RoomNo=:RoomNo",
         soci::use(time.Text, time.Ind, "LastCheckInTime"), soci::use(RoomNo, "RoomNo"));
    st.execute(true);
    if (st.get_affected_rows() == 0) AddRoomLocked(RoomNo, LastCheckInTime);
  } catch (const std::exception& e) {
    FailLocked(e);
  }
}

void TDoorlockRecordManager::AddRoom(const std::string& RoomNo,
                                     platform::TDateTime LastCheckInTime) {
  std::lock_guard lock(mutex_);
  try {
    OpenLocked();
    AddRoomLocked(RoomNo, LastCheckInTime);
  } catch (const std::exception& e) {
    FailLocked(e);
  }
}

void TDoorlockRecordManager::AddRoomLocked(const std::string& RoomNo,
                                           platform::TDateTime LastCheckInTime) {
  DbTime time = ToDb(LastCheckInTime);
  *Connection << "insert into T_Room(RoomNo, LastCheckInTime) Values(:RoomNo, :LastCheckInTime)",
      soci::use(RoomNo, "RoomNo"), soci::use(time.Text, time.Ind, "LastCheckInTime");
  WriteLogLine("新建房间" + RoomNo);
}

void TDoorlockRecordManager::AddIssueCardRecord(
    const std::string& RegisterId, const std::string& CardNo, const std::string& RoomNo,
    int32_t CardType, platform::TDateTime LastCheckInTime, platform::TDateTime CheckInTime,
    platform::TDateTime CheckOutTime, bool IsCopy, const std::string& GuestName,
    platform::TDateTime OpratingTime) {
  std::lock_guard lock(mutex_);
  try {
    soci::session& db = OpenLocked();
    DbTime lastCheckIn = ToDb(LastCheckInTime), checkIn = ToDb(CheckInTime),
           checkOut = ToDb(CheckOutTime), operating = ToDb(OpratingTime);
    int isCopy = IsCopy ? 1 : 0;
    db << "insert into T_IssueCardRecord(RegisterId, CardNo, RoomNo, CardType, LastCheckInTime, "
          "CheckInTime, CheckOutTime, IsCopy, GuestName, OpratingTime)\n"
          " Values(:RegisterId, :CardNo, :RoomNo, :CardType, :LastCheckInTime, :CheckInTime, "
          ":CheckOutTime, :IsCopy, :GuestName, :OpratingTime)",
        soci::use(RegisterId, "RegisterId"), soci::use(CardNo, "CardNo"),
        soci::use(RoomNo, "RoomNo"), soci::use(CardType, "CardType"),
        soci::use(lastCheckIn.Text, lastCheckIn.Ind, "LastCheckInTime"),
        soci::use(checkIn.Text, checkIn.Ind, "CheckInTime"),
        soci::use(checkOut.Text, checkOut.Ind, "CheckOutTime"), soci::use(isCopy, "IsCopy"),
        soci::use(GuestName, "GuestName"), soci::use(operating.Text, operating.Ind, "OpratingTime");
  } catch (const std::exception& e) {
    FailLocked(e);
  }
}
