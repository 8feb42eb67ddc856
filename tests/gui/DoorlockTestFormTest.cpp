/*
 * Drives the door-lock test dialog against a fake driver, a fixed clock and a real SQLite client
 * database in a temporary folder. The fixture installs these through the program's globals and a
 * replaceable now source before each test, and clears them afterwards, destroying the form first.
 * The tests type into named edits and click named buttons. They then inspect the calls the fake
 * recorded, the issue journal table, the check-in time remembered per room, and the GBK log read
 * back as UTF-8.
 */
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockRecordManagerUnit.h"
#include "doorlock/DoorlockTestFormUnit.h"
#include "gui/GuiTestSupport.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "shell/InterfaceUnit.h"
#include "support/TestSupport.h"

using guitest::Find;
using guitest::ModalAnswers;
using guitest::Q;
using platform::TDateTime;

namespace {

// A driver that remembers what it was asked and answers as told.
class FakeDoorlock : public TBaseDoorlock {
 public:
  // The arguments of one IssueCard call.
  struct Issue {
    std::string RegisterId, Building, Floor, Room, GuestName;
    TDateTime CheckInDate = 0, CheckInTime = 0, CheckOutDate = 0, CheckOutTime = 0;
    bool IsCopy = false;
  };
  bool IssueCard(const std::string& RegisterId, const std::string& RoomBuildingCode,
                 const std::string& RoomFloorCode, const std::string& RoomNo,
                 const std::string& GuestName, TDateTime CheckInDate, TDateTime CheckInTime,
                 TDateTime CheckOutDate, TDateTime CheckOutTime, bool IsCopy,
                 int64_t& CardNo) override {
    // Every call is recorded, including those that fail.
    Issues.push_back({RegisterId, RoomBuildingCode, RoomFloorCode, RoomNo, GuestName, CheckInDate,
                      CheckInTime, CheckOutDate, CheckOutTime, IsCopy});
    // The card number is set only on success; the 4321 later shows up in the journal.
    if (IssueWorks) CardNo = 4321;
    return IssueWorks;
  }
  bool ReadCard(int64_t& CardNo) override {
    // Without a card, CardNo is left as it was and the read reports failure.
    if (CardOnEncoder) CardNo = *CardOnEncoder;
    return CardOnEncoder.has_value();
  }
  // The comma operator records the call, then returns true.
  bool OpenPort() override { return Calls.push_back("OpenPort"), true; }
  bool ClosePort() override { return Calls.push_back("ClosePort"), true; }
  void Beep() override { Calls.push_back("Beep"); }
  bool EraseCard() override { return Calls.push_back("EraseCard"), true; }

  std::vector<Issue> Issues;
  std::vector<std::string> Calls;
  bool IssueWorks = true;
  std::optional<int64_t> CardOnEncoder;
};

// The time the dialog sees through FixedNow. Tests move it between steps.
TDateTime gNow = 0;
TDateTime FixedNow() {
  return gNow;
}

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
  return platform::EncodeDateTime({y, mo, d, h, mi, s, 0});
}

// One millisecond in TDateTime's day units (a day holds 86400000 milliseconds), used as the
// tolerance when comparing times.
constexpr double kMillisecond = 1.0 / 86400000;

class DoorlockTestDialog : public testing::Test {
 protected:
  void SetUp() override {
    // The database must exist before the record manager is opened on it below.
    guitest::CreateClientDb(dbPath_);
    options_.Load();
    SysOption = &options_;
    LogFile = &log_;
    records_ = std::make_unique<TDoorlockRecordManager>(dbPath_);
    DoorlockRecords = records_.get();
    Doorlock = &driver_;
    // Defaults to 14:03:07 on the day the log file's name carries.
    gNow = At(2024, 5, 6, 14, 3, 7);
    platform::SetNowSource(&FixedNow);
  }
  void TearDown() override {
    // The form goes first, while the globals it may use are still set; then the clock and the
    // globals are reset.
    form_.reset();
    platform::SetNowSource(nullptr);
    Doorlock = nullptr;
    DoorlockRecords = nullptr;
    LogFile = nullptr;
    SysOption = nullptr;
  }

  void Open() {
    form_ = std::make_unique<TDoorlockTestForm>();
    form_->show();
  }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(form_.get(), name); }
  void Click(const char* button) {
    QTest::mouseClick(Find<QPushButton>(form_.get(), button), Qt::LeftButton);
  }
  void Type(const char* edit, const char* text) {
    Edit(edit)->clear();
    QTest::keyClicks(Edit(edit), Q(text));
  }
  long long JournalRows() {
    soci::session db(soci::sqlite3, dbPath_.string());
    long long rows = 0;
    db << "SELECT COUNT(*) FROM T_IssueCardRecord", soci::into(rows);
    return rows;
  }
  std::string Log() { return platform::GbkToUtf8(testsupport::ReadFile(log_.FileName)); }

  testsupport::TempDir dir_;
  std::filesystem::path dbPath_ = dir_ / "Client.db";
  // Members are built in declaration order, so dir_ exists before the paths made from it.
  TSysOption options_{dir_ / "Option.ini"};
  TLogFile log_{dir_ / "20240506.LOG"};
  std::unique_ptr<TDoorlockRecordManager> records_;
  FakeDoorlock driver_;
  std::unique_ptr<TDoorlockTestForm> form_;
};

// At 00:30 on 1 March 2024, check-in shows one hour earlier, which is the leap day 29 February at
// 23:30, and check-out shows two days later at 00:30.
TEST_F(DoorlockTestDialog, OpenedAtHalfPastMidnightShowsTheDayBeforeAndTwoDaysLater) {
  gNow = At(2024, 3, 1, 0, 30);
  Open();
  EXPECT_EQ(Edit("CheckInDateTimeTxt")->text(), Q("2024-02-29 23:30:00"));
  EXPECT_EQ(Edit("CheckOutDateTimeTxt")->text(), Q("2024-03-03 00:30:00"));
}

// Even with a 30-minute delay and record saving on, the typed times reach the driver unchanged.
// Date and time arguments carry the same value, and the guest is "Test".
TEST_F(DoorlockTestDialog, WritesTheTypedTimesUnshiftedWithoutTheRoomStore) {
  options_.DelayMinutes = 30;
  options_.SaveDoorlockRecord = true;
  Open();
  Type("RoomBuildingCodeTxt", "1");
  Type("RoomFloorCodeTxt", "2");
  Type("RoomNoTxt", "3");
  Type("CheckInDateTimeTxt", "2024-05-06 12:00:00");
  Type("CheckOutDateTimeTxt", "2024-05-08 12:00:00");
  Click("WriteCardBtn");

  ASSERT_EQ(driver_.Issues.size(), 1u);
  const FakeDoorlock::Issue& issue = driver_.Issues[0];
  EXPECT_EQ(issue.RegisterId, "");
  EXPECT_EQ(issue.Building, "1");
  EXPECT_EQ(issue.Floor, "2");
  EXPECT_EQ(issue.Room, "3");
  EXPECT_EQ(issue.GuestName, "Test");
  EXPECT_NEAR(issue.CheckInDate, At(2024, 5, 6, 12, 0), kMillisecond);
  EXPECT_EQ(issue.CheckInTime, issue.CheckInDate);
  EXPECT_NEAR(issue.CheckOutDate, At(2024, 5, 8, 12, 0), kMillisecond);
  EXPECT_EQ(issue.CheckOutTime, issue.CheckOutDate);
  EXPECT_FALSE(issue.IsCopy);

  // The journal keeps the room key "123" and the card written.
  soci::session db(soci::sqlite3, dbPath_.string());
  std::string room, cardNo, guest;
  db << "SELECT RoomNo, CardNo, GuestName FROM T_IssueCardRecord", soci::into(room),
      soci::into(cardNo), soci::into(guest);
  // The journal's room key joins building, floor and room: "1" + "2" + "3" gives "123".
  EXPECT_EQ(room, "123");
  EXPECT_EQ(cardNo, "4321");
  EXPECT_EQ(guest, "Test");
  EXPECT_EQ(Edit("CardNoTxt")->text(), QString());  // the write shows no number
}

// The default edits 00, 01 and 01 give the room key 000101. With no stored row, the copy stores
// 14:03:07 less 30 minutes, which is 13:33:07, and sends that time too.
TEST_F(DoorlockTestDialog, CopyForARoomWithoutRowStoresNowLessTheDelayAndWritesWithIt) {
  options_.UseNativeDoorlockDb = true;
  options_.DelayMinutes = 30;
  Open();
  Find<QCheckBox>(form_.get(), "IsCopyCheckBox")->setChecked(true);
  Click("WriteCardBtn");

  const TDateTime start = At(2024, 5, 6, 13, 33, 7);
  EXPECT_NEAR(records_->GetLastCheckInTime("000101"), start, kMillisecond);
  ASSERT_EQ(driver_.Issues.size(), 1u);
  EXPECT_NEAR(driver_.Issues[0].CheckInDate, start, kMillisecond);
  EXPECT_TRUE(driver_.Issues[0].IsCopy);
  EXPECT_NE(Log().find("新建房间000101"), std::string::npos) << Log();
}

// A new card stores 14:03:07 less 10 minutes, which is 13:53:07. A copy at 18:00 sends that stored
// start, not the current time less the delay.
TEST_F(DoorlockTestDialog, NewCardRemembersItsStartAndALaterCopyCarriesIt) {
  options_.UseNativeDoorlockDb = true;
  options_.DelayMinutes = 10;
  Open();
  Click("WriteCardBtn");
  const TDateTime start = At(2024, 5, 6, 13, 53, 7);
  EXPECT_NEAR(records_->GetLastCheckInTime("000101"), start, kMillisecond);

  gNow = At(2024, 5, 6, 18, 0);
  Find<QCheckBox>(form_.get(), "IsCopyCheckBox")->setChecked(true);
  Click("WriteCardBtn");
  ASSERT_EQ(driver_.Issues.size(), 2u);
  EXPECT_NEAR(driver_.Issues[1].CheckInDate, start, kMillisecond);
  EXPECT_TRUE(driver_.Issues[1].IsCopy);
}

TEST_F(DoorlockTestDialog, TimeThatDoesNotParseIsShownAndNothingIsSentOrRecorded) {
  options_.UseNativeDoorlockDb = true;
  options_.SaveDoorlockRecord = true;
  struct Case {
    const char* edit;
    const char* text;
  } cases[] = {{"CheckInDateTimeTxt", "2024-13-01 10:00:00"},
               {"CheckOutDateTimeTxt", "tomorrow"},
               {"CheckInDateTimeTxt", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case opens a new form, which replaces the one before.
    Open();
    Find<QCheckBox>(form_.get(), "IsCopyCheckBox")->setChecked(true);
    Type(c.edit, c.text);
    ModalAnswers answers;
    // Armed before the click, because the click blocks in the modal box until the timer answers
    // it.
    auto box = answers.MessageBox();
    Click("WriteCardBtn");
    ASSERT_TRUE(box->Shown);
    EXPECT_EQ(box->Icon, QMessageBox::Critical);
    EXPECT_TRUE(box->Text.contains(QString("'%1'").arg(Q(c.text)))) << box->Text.toStdString();
    EXPECT_TRUE(form_->isVisible());
  }
  EXPECT_TRUE(driver_.Issues.empty());
  EXPECT_EQ(JournalRows(), 0);
  // A room that was never stored reads back as 0.
  EXPECT_EQ(records_->GetLastCheckInTime("000101"), 0);
}

TEST_F(DoorlockTestDialog, ReadCardFillsTheNumberOnlyWhenACardWasRead) {
  Open();
  Edit("CardNoTxt")->setText(Q("777"));
  Click("ReadCardBtn");  // no card on the encoder
  EXPECT_EQ(Edit("CardNoTxt")->text(), Q("777"));
  // A large negative number checks that the edit shows the full 64-bit value.
  driver_.CardOnEncoder = -9123456789012LL;
  Click("ReadCardBtn");
  EXPECT_EQ(Edit("CardNoTxt")->text(), Q("-9123456789012"));
}

TEST_F(DoorlockTestDialog, PortBeepAndEraseButtonsReachTheDriver) {
  Open();
  for (const char* button : {"OpenPortBtn", "beepBtn", "ClosePortBtn", "EraseCardBtn"})
    Click(button);
  EXPECT_EQ(driver_.Calls,
            (std::vector<std::string>{"OpenPort", "Beep", "ClosePort", "EraseCard"}));
}

TEST_F(DoorlockTestDialog, LooksAsLaidOut) {
  Open();
  EXPECT_EQ(form_->windowTitle(), Q("测试"));
  EXPECT_EQ(form_->size(), QSize(599, 394));
  // Equal minimum and maximum sizes keep the dialog at a fixed size.
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  struct Control {
    const char* name;
    const char* text;
    QRect place;
  } controls[] = {
      {"OpenPortBtn", "打开串口", {144, 24, 75, 25}},  {"beepBtn", "Beep", {280, 24, 75, 25}},
      {"ClosePortBtn", "关闭串口", {424, 24, 75, 25}}, {"WriteCardBtn", "写卡", {424, 248, 75, 25}},
      {"ReadCardBtn", "读卡", {320, 304, 75, 25}},     {"EraseCardBtn", "销卡", {424, 304, 75, 25}},
  };
  for (const Control& c : controls) {
    auto* button = Find<QPushButton>(form_.get(), c.name);
    EXPECT_EQ(button->text(), Q(c.text)) << c.name;
    EXPECT_EQ(button->geometry(), c.place) << c.name;
  }
  EXPECT_EQ(Edit("RoomBuildingCodeTxt")->text(), Q("00"));
  EXPECT_EQ(Edit("RoomFloorCodeTxt")->text(), Q("01"));
  EXPECT_EQ(Edit("RoomNoTxt")->text(), Q("01"));
  EXPECT_EQ(Edit("CheckInDateTimeTxt")->geometry(), QRect(160, 200, 121, 21));
  EXPECT_EQ(Find<QCheckBox>(form_.get(), "IsCopyCheckBox")->text(), Q("复制"));
  EXPECT_FALSE(Find<QCheckBox>(form_.get(), "IsCopyCheckBox")->isChecked());
  EXPECT_EQ(Find<QLabel>(form_.get(), "Label7")->text(), Q("起始时间："));
  EXPECT_EQ(Find<QLabel>(form_.get(), "Label8")->text(), Q("到"));
}

}  // namespace
