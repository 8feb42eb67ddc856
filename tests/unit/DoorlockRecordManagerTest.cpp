/*
 * Unit tests for TDoorlockRecordManager against a real SQLite file built from the project schema.
 * Through a separate soci session the tests seed rows, add triggers, hold locks and read back what
 * the store wrote. The fixture points the global options and log at its own files, and LogLines
 * reads the log back to check which calls logged an error or a new-room line. The cases cover
 * date-time text formats and round trips, missing, corrupt, replaced and locked databases, keys
 * holding SQL syntax, and concurrent writers.
 */
#include <gtest/gtest.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <latch>
#include <random>
#include <regex>
#include <thread>
#include <vector>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

using platform::TDateTime;

namespace {

// The path is resolved from this source file, so the tests find the schema whatever the working
// directory.
const std::filesystem::path kSchema =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "sql" / "Client.sql";

// The path is quoted inside the connect string so that spaces in it are accepted.
std::unique_ptr<soci::session> OpenDirect(const std::filesystem::path& file) {
  return std::make_unique<soci::session>(soci::sqlite3, "db=\"" + file.string() + "\"");
}

// Runs the schema script one statement at a time: SQLite prepares only the
// first statement of a text. The script's comments go first, as they may
// hold semicolons; its statements hold no text literals.
void CreateDatabase(const std::filesystem::path& file) {
  std::string script = testsupport::ReadFile(kSchema);
  // An ASSERT inside a void helper returns from this helper only; the calling test goes on.
  ASSERT_FALSE(script.empty()) << kSchema;
  script = std::regex_replace(script, std::regex("--[^\n]*"), "");
  auto db = OpenDirect(file);
  size_t pos = 0;
  while (pos < script.size()) {
    // Splitting at ';' is enough only because the comments have already been removed.
    size_t end = script.find(';', pos);
    if (end == std::string::npos) end = script.size();
    std::string statement = script.substr(pos, end - pos);
    pos = end + 1;
    // The piece after the last ';' is usually only whitespace and is skipped.
    if (statement.find_first_not_of(" \t\r\n") != std::string::npos) *db << statement;
  }
}

// The encoder's view of a date-time: whole days truncated, seconds of the day
// rounded to nearest with ties to even.
std::pair<long long, long long> EncoderNumbers(TDateTime t) {
  // Seconds are measured on the fraction's absolute value, so negative dates count their time
  // forward. For example, -2.25 gives days -2 and 21600 seconds.
  double whole = std::trunc(t);
  return {static_cast<long long>(whole), std::llrint(std::fabs(t - whole) * 86400)};
}

TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return platform::EncodeDateTime({y, mo, d, h, mi, s, ms});
}

struct RoomRow {
  std::string RoomNo;
  std::string LastCheckInTime;  // "<NULL>" for NULL
  bool operator==(const RoomRow&) const = default;
};
// Lets gtest print RoomRow values in failure messages.
void PrintTo(const RoomRow& row, std::ostream* os) {
  *os << "{" << row.RoomNo << ", " << row.LastCheckInTime << "}";
}
using Rows = std::vector<RoomRow>;
using Lines = std::vector<std::string>;

// Lines of the log, each expected to contain its fragment.
void ExpectLinesContaining(const Lines& lines, const Lines& fragments) {
  // Stops this helper when the counts differ, so the loop below never indexes past either list.
  ASSERT_EQ(lines.size(), fragments.size()) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(fragments[i]), std::string::npos) << lines[i];
}

struct StoreTest : ::testing::Test {
  testsupport::TempDir dir;
  TSysOption options{dir / "Option.ini"};
  TLogFile log{dir / "store.LOG"};
  std::filesystem::path file = dir / "Client.db";

  void SetUp() override {
    options.Load();
    SysOption = &options;
    LogFile = &log;
  }
  void TearDown() override {
    LogFile = nullptr;
    SysOption = nullptr;
  }

  // The texts of the log's entries, time stamps removed.
  std::vector<std::string> LogLines() const {
    std::string text = platform::GbkToUtf8(testsupport::ReadFile(log.FileName));
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find("\r\n", pos);
      if (end == std::string::npos) end = text.size();
      // Each log line is expected to begin with a 20-character stamp, which is cut off.
      lines.push_back(text.substr(pos + 20, end - pos - 20));
      pos = end + 2;
    }
    return lines;
  }

  std::vector<RoomRow> Rooms() {
    auto db = OpenDirect(file);
    // coalesce turns NULL into the marker, and rowid order is the insertion order.
    soci::rowset<soci::row> rows =
        db->prepare
        << "select RoomNo, coalesce(LastCheckInTime, '<NULL>') from T_Room order by rowid";
    std::vector<RoomRow> result;
    for (const auto& r : rows) result.push_back({r.get<std::string>(0), r.get<std::string>(1)});
    return result;
  }

  // Each call opens and closes its own session, so it holds no lock between calls.
  void Exec(const std::string& sql) { *OpenDirect(file) << sql; }
};

// Missing rooms, NULL and empty text all read as 0. Text with milliseconds, without seconds, or
// holding only a date all parse.
TEST_F(StoreTest, ReadsTheRoomsLastCheckInTime) {
  CreateDatabase(file);
  Exec(
      "insert into T_Room values ('000101', NULL), ('000102', ''), "
      "('000103', '2024-01-15 14:00:00.123'), ('000104', '2024-01-15 14:05'), "
      "('000105', '2024-01-15')");
  TDoorlockRecordManager store(file);
  struct Case {
    std::string room;
    TDateTime expected;
  } cases[] = {
      {"000199", 0},                                  // no row
      {"000101", 0},                                  // NULL
      {"000102", 0},                                  // empty
      {"000103", At(2024, 1, 15, 14, 0, 0, 123)},     // as the store writes it
      {"000104", At(2024, 1, 15, 14, 5, 0)},          // typed by hand
      {"000105", platform::EncodeDate(2024, 1, 15)},  // a date alone
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(store.GetLastCheckInTime(c.room), c.expected) << c.room;
  // None of these cases writes a log line.
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(StoreTest, TextThatIsNoDateTimeReadsAsZeroAndIsLogged) {
  CreateDatabase(file);
  Exec("insert into T_Room values ('000101', 'yesterday')");
  TDoorlockRecordManager store(file);
  EXPECT_EQ(store.GetLastCheckInTime("000101"), 0);
  EXPECT_EQ(LogLines(), (Lines{"'yesterday' is not a valid date and time"}));
}

// The first set finds no row, inserts one and logs the new room. The second updates that row and
// logs nothing.
TEST_F(StoreTest, SetAddsAMissingRoomOnceAndThenUpdatesIt) {
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  store.SetLastCheckInTime("000101", At(2024, 1, 15, 14, 0, 0));
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000101", "2024-01-15 14:00:00.000"}}));
  EXPECT_EQ(LogLines(), (Lines{"新建房间000101"}));

  store.SetLastCheckInTime("000101", At(2024, 1, 17, 9, 30, 15, 250));
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000101", "2024-01-17 09:30:15.250"}}));
  EXPECT_EQ(LogLines(), (Lines{"新建房间000101"}));
  EXPECT_DOUBLE_EQ(store.GetLastCheckInTime("000101"), At(2024, 1, 17, 9, 30, 15, 250));
}

// AddRoom inserts without checking, so the same room gets two rows.
TEST_F(StoreTest, AddRoomAddsARowEvenWhenTheRoomHasOne) {
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  store.AddRoom("000101", At(2024, 1, 15, 14, 0, 0));
  store.AddRoom("000101", At(2024, 1, 16, 14, 0, 0));
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000101", "2024-01-15 14:00:00.000"},
                           RoomRow{"000101", "2024-01-16 14:00:00.000"}}));
  EXPECT_EQ(LogLines(), (Lines{"新建房间000101", "新建房间000101"}));
}

// Get returns the first matching row in rowid order, while Set updates every matching row.
TEST_F(StoreTest, TwoRowsForOneRoomGetYieldsTheFirstSetChangesBoth) {
  CreateDatabase(file);
  Exec(
      "insert into T_Room values ('000101', '2024-01-01 10:00:00.000'), "
      "('000102', '2024-01-05 10:00:00.000'), ('000101', '2024-02-02 10:00:00.000')");
  TDoorlockRecordManager store(file);
  EXPECT_DOUBLE_EQ(store.GetLastCheckInTime("000101"), At(2024, 1, 1, 10, 0, 0));
  store.SetLastCheckInTime("000101", At(2024, 3, 3, 12, 0, 0));
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000101", "2024-03-03 12:00:00.000"},
                           RoomRow{"000102", "2024-01-05 10:00:00.000"},
                           RoomRow{"000101", "2024-03-03 12:00:00.000"}}));
  EXPECT_TRUE(LogLines().empty());
}

// Each key is stored as text, so no key matches the existing room or alters the table. Each key
// gets its own row and its own new-room line.
TEST_F(StoreTest, RoomKeysWithQuotesAreOnlyText) {
  CreateDatabase(file);
  Exec("insert into T_Room values ('000101', '2024-01-01 10:00:00.000')");
  TDoorlockRecordManager store(file);
  const std::string keys[] = {"00'01", "x' or '1'='1", "x\" or \"1\"=\"1",
                              "'); delete from T_Room; --", "房'间"};
  const TDateTime t = At(2024, 4, 4, 8, 0, 0);
  std::vector<RoomRow> expectedRows{{"000101", "2024-01-01 10:00:00.000"}};
  std::vector<std::string> expectedLog;
  for (const auto& key : keys) {
    EXPECT_EQ(store.GetLastCheckInTime(key), 0) << key;
    store.SetLastCheckInTime(key, t);
    EXPECT_DOUBLE_EQ(store.GetLastCheckInTime(key), t) << key;
    expectedRows.push_back({key, "2024-04-04 08:00:00.000"});
    expectedLog.push_back("新建房间" + key);
  }
  EXPECT_EQ(Rooms(), expectedRows);
  EXPECT_EQ(LogLines(), expectedLog);
}

// Construction logs the open error once, and each of the four later calls logs it again, five
// lines in all. No call creates the file, not even a journal named Client*. Once the file exists,
// the next call uses it.
TEST_F(StoreTest, MissingDatabaseStaysMissingUntilItAppears) {
  TDoorlockRecordManager store(file);
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string message = lines[0];
  EXPECT_NE(message.find("unable to open database file"), std::string::npos) << message;
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(file));

  EXPECT_EQ(store.GetLastCheckInTime("000101"), 0);
  store.SetLastCheckInTime("000101", At(2024, 1, 15, 14, 0, 0));
  store.AddRoom("000101", At(2024, 1, 15, 14, 0, 0));
  store.AddIssueCardRecord("R1", "11501120000101", "000101", 1, 0, 0, 0, false, "", 0);
  EXPECT_EQ(LogLines(), std::vector<std::string>(5, message));
  EXPECT_FALSE(std::filesystem::exists(file));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().rfind("Client", 0), 0u) << entry.path();

  CreateDatabase(file);
  store.SetLastCheckInTime("000101", At(2024, 1, 15, 14, 0, 0));
  EXPECT_DOUBLE_EQ(store.GetLastCheckInTime("000101"), At(2024, 1, 15, 14, 0, 0));
  EXPECT_EQ(LogLines().size(), 6u);
  EXPECT_EQ(LogLines().back(), "新建房间000101");
}

// With LogFile null, errors and new rooms are not logged, and the calls still work.
TEST_F(StoreTest, WorksWithoutALog) {
  LogFile = nullptr;
  TDoorlockRecordManager missing(file);
  EXPECT_EQ(missing.GetLastCheckInTime("000101"), 0);
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  store.SetLastCheckInTime("000101", At(2024, 1, 15, 14, 0, 0));
  EXPECT_DOUBLE_EQ(store.GetLastCheckInTime("000101"), At(2024, 1, 15, 14, 0, 0));
}

// Construction and each of the three calls log "not a database", four lines in all, and the file's
// bytes stay the same. After the file is replaced with a real database, AddRoom succeeds.
TEST_F(StoreTest, FileThatIsNoDatabaseIsLeftAlone) {
  const std::string content(4096, 'x');
  testsupport::WriteFile(file, content);
  TDoorlockRecordManager store(file);
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("not a database"), std::string::npos) << lines[0];

  EXPECT_EQ(store.GetLastCheckInTime("000101"), 0);
  store.SetLastCheckInTime("000101", At(2024, 1, 15, 14, 0, 0));
  store.AddIssueCardRecord("R1", "0", "000101", 1, 0, 0, 0, false, "", 0);
  EXPECT_EQ(LogLines(), std::vector<std::string>(4, lines[0]));
  EXPECT_EQ(testsupport::ReadFile(file), content);

  std::filesystem::remove(file);
  CreateDatabase(file);
  store.AddRoom("000101", At(2024, 1, 15, 14, 0, 0));
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000101", "2024-01-15 14:00:00.000"}}));
}

// An empty file opens with no error. Each of the two calls then fails on the missing table, and
// the store creates no table.
TEST_F(StoreTest, MissingTableIsAnErrorAndIsNotCreated) {
  testsupport::WriteFile(file, "");  // an empty file is an empty database
  TDoorlockRecordManager store(file);
  EXPECT_TRUE(LogLines().empty());
  store.AddRoom("000101", At(2024, 1, 15, 14, 0, 0));
  EXPECT_EQ(store.GetLastCheckInTime("000101"), 0);
  ExpectLinesContaining(LogLines(), {"no such table: T_Room", "no such table: T_Room"});
  int tables = -1;
  *OpenDirect(file) << "select count(*) from sqlite_master", soci::into(tables);
  EXPECT_EQ(tables, 0);
}

// The trigger aborts every insert. For the missing room the update changes nothing and the insert
// is refused, which gives one log line and no new-room line. The existing room's update still
// works.
TEST_F(StoreTest, RefusedInsertLeavesNoRowAndNoNewRoomLine) {
  CreateDatabase(file);
  Exec("insert into T_Room values ('000101', '2024-01-01 10:00:00.000')");
  Exec(
      "create trigger NoNewRooms before insert on T_Room begin select raise(abort, 'refused'); "
      "end");
  TDoorlockRecordManager store(file);
  store.SetLastCheckInTime("000102",
                           At(2024, 1, 15, 14, 0, 0));  // update hits nothing, insert fails
  store.SetLastCheckInTime("000101", At(2024, 1, 15, 14, 0, 0));  // update succeeds
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000101", "2024-01-15 14:00:00.000"}}));
  ExpectLinesContaining(LogLines(), {"refused"});
}

// When the update is aborted, no insert follows, so there is no second row and no new-room line.
TEST_F(StoreTest, RefusedUpdateSkipsTheInsert) {
  CreateDatabase(file);
  Exec("insert into T_Room values ('000101', '2024-01-01 10:00:00.000')");
  Exec("create trigger Frozen before update on T_Room begin select raise(abort, 'frozen'); end");
  TDoorlockRecordManager store(file);
  store.SetLastCheckInTime("000101", At(2024, 1, 15, 14, 0, 0));
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000101", "2024-01-01 10:00:00.000"}}));
  ExpectLinesContaining(LogLines(), {"frozen"});
}

// The first AddRoom after the rename fails with a readonly error. The one after it reaches the new
// file, which then holds only the room 000103.
TEST_F(StoreTest, ReplacedDatabaseFileIsUsedFromTheNextOperationOn) {
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  store.AddRoom("000101", At(2024, 1, 15, 14, 0, 0));
  std::filesystem::rename(file, dir / "old.db");
  CreateDatabase(file);

  // The connection still holds the old file; its write fails and the
  // connection is dropped.
  store.AddRoom("000102", At(2024, 1, 15, 14, 0, 0));
  store.AddRoom("000103", At(2024, 1, 15, 14, 0, 0));
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000103", "2024-01-15 14:00:00.000"}}));
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "新建房间000101");
  EXPECT_NE(lines[1].find("readonly"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "新建房间000103");
}

// Zero date-times become NULL, the card number keeps its text, IsCopy is stored as 0 or 1, and
// date-times carry milliseconds.
TEST_F(StoreTest, IssueRecordKeepsEveryColumn) {
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  store.AddIssueCardRecord("", "0", "000101", 1, At(2024, 1, 15, 14, 0, 0),
                           At(2024, 1, 15, 13, 50, 0), At(2024, 1, 17, 12, 30, 0), false, "张三",
                           At(2024, 1, 15, 14, 0, 1, 500));
  store.AddIssueCardRecord("R-7", "-9223372036854775808", "000102", 1, 0,
                           At(2024, 1, 15, 13, 50, 0), At(2024, 1, 17, 12, 30, 0), true, "", 0);
  EXPECT_TRUE(LogLines().empty());

  auto db = OpenDirect(file);
  soci::rowset<soci::row> rows =
      db->prepare << "select quote(RegisterId), quote(CardNo), quote(RoomNo), quote(CardType), "
                     "quote(LastCheckInTime), quote(CheckInTime), quote(CheckOutTime), "
                     "quote(IsCopy), quote(GuestName), quote(OpratingTime) "
                     "from T_IssueCardRecord order by rowid";
  std::vector<std::vector<std::string>> got;
  for (const auto& r : rows) {
    got.emplace_back();
    for (size_t i = 0; i < r.size(); ++i) got.back().push_back(r.get<std::string>(i));
  }
  const std::vector<std::vector<std::string>> expected{
      {"''", "'0'", "'000101'", "1", "'2024-01-15 14:00:00.000'", "'2024-01-15 13:50:00.000'",
       "'2024-01-17 12:30:00.000'", "0", "'张三'", "'2024-01-15 14:00:01.500'"},
      {"'R-7'", "'-9223372036854775808'", "'000102'", "1", "NULL", "'2024-01-15 13:50:00.000'",
       "'2024-01-17 12:30:00.000'", "1", "''", "NULL"},
  };
  EXPECT_EQ(got, expected);
}

// Two threads each add 25 records. Thread 0 uses room "0001" and thread 1 uses "0101", and each
// sets its room on i = 0, 5, 10, 15 and 20. The first set creates the room and the rest update it.
// The latch starts both threads together to force overlap.
TEST_F(StoreTest, ConcurrentIssuesAllArrive) {
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  constexpr int kThreads = 2, kEach = 25;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kEach; ++i) {
        std::string room = "0" + std::to_string(t) + "01";
        store.AddIssueCardRecord("T" + std::to_string(t), std::to_string(i), room, 1,
                                 platform::Now(), platform::Now(), platform::Now(), i % 2 == 1,
                                 "guest", platform::Now());
        if (i % 5 == 0) store.SetLastCheckInTime(room, platform::Now());
      }
    });
  }
  for (auto& th : threads) th.join();

  auto db = OpenDirect(file);
  for (int t = 0; t < kThreads; ++t) {
    int count = 0, distinct = 0;
    std::string id = "T" + std::to_string(t);
    *db << "select count(*), count(distinct CardNo) from T_IssueCardRecord where RegisterId=:id",
        soci::use(id, "id"), soci::into(count), soci::into(distinct);
    EXPECT_EQ(count, kEach);
    EXPECT_EQ(distinct, kEach);
  }
  // Update and insert of a room are one step: no second row for a room.
  EXPECT_EQ(Rooms().size(), static_cast<size_t>(kThreads));
  auto lines = LogLines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (Lines{"新建房间0001", "新建房间0101"}));
}

// The other session holds an exclusive lock for 300 ms. The store's write must wait it out and
// succeed without logging anything.
TEST_F(StoreTest, WaitsForAnotherProgramsBriefLock) {
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  auto other = OpenDirect(file);
  *other << "begin exclusive";
  std::thread issuer([&] {
    store.AddIssueCardRecord("R1", "1", "000101", 1, 0, 0, 0, false, "", platform::Now());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  *other << "commit";
  issuer.join();
  int count = 0;
  *other << "select count(*) from T_IssueCardRecord", soci::into(count);
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(LogLines().empty());
}

// The lock is still held for the whole call, so the store gives up and logs "database is locked".
// After the rollback there is no row.
TEST_F(StoreTest, GivesUpOnALockThatStays) {
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  auto other = OpenDirect(file);
  *other << "begin exclusive";
  store.SetLastCheckInTime("000101", At(2024, 1, 15, 14, 0, 0));
  *other << "rollback";
  EXPECT_TRUE(Rooms().empty());
  ExpectLinesContaining(LogLines(), {"database is locked"});
}

// Each value must come back with the same whole days and rounded seconds, and within 1.1 ms. The
// fixed seed makes the random values the same on every run. nearHalf puts values within 1 ms of a
// half second, where the rounding is hardest.
TEST_F(StoreTest, DateTimesComeBackAsTheEncoderSawThem) {
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  const TDateTime now = platform::Now();
  const double day = platform::EncodeDate(2024, 1, 15);
  std::vector<TDateTime> values{
      now,
      platform::IncMinutes(now, -10),
      platform::IncMinutes(now, 30),
      platform::IncMinutes(platform::IncMinutes(now, -7), -3),
      day,
      day + 12.5 / 86400,         // a tie: rounds to the even second 12
      day + 13.5 / 86400,         // a tie: rounds to 14
      day + 12.4996 / 86400,      // below the half second by less than a millisecond
      day + 12.5004 / 86400,      // above it by less than a millisecond
      day + 86399.6 / 86400,      // second number 86400 on the same day
      day + 86399.99996 / 86400,  // a hair before midnight
      platform::EncodeDate(1999, 12, 31) + 0.99999999,
      platform::EncodeDate(1800, 6, 1) - 0.75,  // before 1899, the time counting forward
  };
  std::mt19937_64 random(20240115);
  std::uniform_real_distribution<double> anyDay(platform::EncodeDate(2000, 1, 1),
                                                platform::EncodeDate(2100, 1, 1));
  std::uniform_int_distribution<int> anySecond(0, 86399);
  std::uniform_real_distribution<double> nearHalf(-0.001, 0.001);
  for (int i = 0; i < 40; ++i) values.push_back(anyDay(random));
  for (int i = 0; i < 40; ++i)
    values.push_back(std::trunc(anyDay(random)) +
                     (anySecond(random) + 0.5 + nearHalf(random)) / 86400);

  const std::regex form(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string room = "R" + std::to_string(i);
    store.SetLastCheckInTime(room, values[i]);
    TDateTime back = store.GetLastCheckInTime(room);
    EXPECT_EQ(EncoderNumbers(back), EncoderNumbers(values[i]))
        << i << ": " << platform::DateTimeToStr(values[i]);
    EXPECT_NEAR(back, values[i], 0.0011 / 86400) << i;
  }
  for (const auto& row : Rooms())
    EXPECT_TRUE(std::regex_match(row.LastCheckInTime, form)) << row.LastCheckInTime;
  // Every room is new, so each set logs one line.
  EXPECT_EQ(LogLines().size(), values.size());  // one new-room line each, no error
}

// Zero is stored as NULL and reads back as 0. Setting 0 over a real date-time clears it back to
// NULL.
TEST_F(StoreTest, ZeroIsStoredAsNullAndReadsAsZero) {
  CreateDatabase(file);
  TDoorlockRecordManager store(file);
  store.SetLastCheckInTime("000101", 0);
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000101", "<NULL>"}}));
  EXPECT_EQ(store.GetLastCheckInTime("000101"), 0);
  store.SetLastCheckInTime("000101", At(2024, 1, 15, 14, 0, 0));
  store.SetLastCheckInTime("000101", 0);
  EXPECT_EQ(Rooms(), (Rows{RoomRow{"000101", "<NULL>"}}));
}

}  // namespace
