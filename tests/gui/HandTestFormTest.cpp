/*
 * Tests the hand-card test dialog by putting a recording fake driver into the global HandDriver
 * and a fixed clock into platform::SetNowSource, then clicking the dialog's buttons with Qt Test
 * and comparing the driver's call log with the dialog's fields. The fixture sets both globals
 * before each test and clears them only after the form is destroyed, so no form outlives its
 * driver or clock. Dialogs run with exec() are handled by ModalAnswers, whose timers act inside
 * that modal loop. The tests cover the default check-in and check-out times, what read, write and
 * erase pass and show, error reporting, modality and layout.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>
#include <stdexcept>

#include "gui/GuiTestSupport.h"
#include "hand/BaseHandUnit.h"
#include "hand/HandTestFormUnit.h"
#include "platform/DateTime.h"
#include "shell/InterfaceUnit.h"

using guitest::Find;
using guitest::ModalAnswers;
using guitest::Q;
using platform::TDateTime;

namespace {

// A driver that remembers each call, with the hand number it was handed,
// and answers as told.
class FakeHand : public TBaseHand {
 public:
  // Copied into Next before a click. Each card operation then returns Result, and overwrites the
  // caller's number with HandNo only when HandNo is non-empty.
  struct Answer {
    bool Result = false;
    std::string HandNo;  // what the driver leaves in the output
  };
  // The comma operator records the call first and then yields true, so the port operations never
  // report failure here.
  bool OpenPort() override { return Calls.push_back("OpenPort"), true; }
  void Beep() override { Calls.push_back("Beep"); }
  bool ClosePort() override { return Calls.push_back("ClosePort"), true; }
  bool IssueHand(std::string& HandNo) override { return Card("IssueHand", HandNo); }
  bool ReadHand(std::string& HandNo) override { return Card("ReadHand", HandNo); }
  bool EraseHand(std::string& HandNo) override { return Card("EraseHand", HandNo); }

  std::vector<std::string> Calls;  // card operations as "Name(number handed in)"
  Answer Next;
  std::string Failure;  // raised by the card operations when set

 private:
  // Logs "Name(number)" before anything else, so a call that throws is still in the log. Failure
  // is checked before Next. With Next {false, ""} and "" handed in, the caller gets back "" and
  // false.
  bool Card(const char* name, std::string& handNo) {
    Calls.push_back(std::string(name) + "(" + handNo + ")");
    if (!Failure.empty()) throw std::runtime_error(Failure);
    if (!Next.HandNo.empty()) handNo = Next.HandNo;
    return Next.Result;
  }
};

// Tests assign this before Open(), because the time fields are checked as soon as the form is
// open.
TDateTime gNow = 0;
// Returns gNow, so the clock moves only when a test assigns it.
TDateTime FixedNow() {
  return gNow;
}

// Seconds default to 0, and the last component passed to EncodeDateTime is always 0.
TDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
  return platform::EncodeDateTime({y, mo, d, h, mi, s, 0});
}

// The six line edits in the order Fields() joins them. Changing this list changes the text that
// the write and erase test compares.
const char* const kEdits[] = {"RoomBuildingCodeTxt", "RoomFloorCodeTxt",    "RoomNoTxt",
                              "CheckInDateTimeTxt",  "CheckOutDateTimeTxt", "HandNoTxt"};

class HandTestDialog : public testing::Test {
 protected:
  // HandDriver points at driver_ so the form's buttons reach the fake. The clock is fixed before
  // any test calls Open().
  void SetUp() override {
    HandDriver = &driver_;
    gNow = At(2024, 5, 6, 14, 3, 7);
    platform::SetNowSource(&FixedNow);
  }
  void TearDown() override {
    // The form goes first, while HandDriver and the clock still point at live objects; only then
    // are both globals reset to null.
    form_.reset();
    platform::SetNowSource(nullptr);
    HandDriver = nullptr;
  }

  // Replacing form_ destroys any earlier form, which lets the time test build a new form for each
  // case.
  void Open() {
    form_ = std::make_unique<THandTestForm>();
    form_->show();
  }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(form_.get(), name); }
  void Click(const char* button) {
    QTest::mouseClick(Find<QPushButton>(form_.get(), button), Qt::LeftButton);
  }
  // Clears the field first so the keys replace the text instead of adding to it; typing "" just
  // empties the field.
  void Type(const char* edit, const char* text) {
    Edit(edit)->clear();
    QTest::keyClicks(Edit(edit), Q(text));
  }
  // Every field the operator sees, as one text.
  QString Fields() {
    // Each edit's text, then the check box state, joined with '|', for example
    // "00|01|01|<in>|<out>|typed|unchecked". A single string comparison then catches a change in
    // any field.
    QStringList texts;
    for (const char* name : kEdits) texts << Edit(name)->text();
    texts << (Find<QCheckBox>(form_.get(), "IsCopyCheckBox")->isChecked() ? Q("checked")
                                                                          : Q("unchecked"));
    return texts.join('|');
  }

  FakeHand driver_;
  std::unique_ptr<THandTestForm> form_;
};

// Check-in is one hour before the clock and check-out two days after it, with the seconds kept.
// For example, 2025-01-01 00:05:09 gives 2024-12-31 23:05:09 and 2025-01-03 00:05:09, and
// 2024-03-01 00:30 steps back across the leap day.
TEST_F(HandTestDialog, TimesAreAnHourBeforeAndTwoDaysAfterTheOpening) {
  struct Case {
    TDateTime now;
    const char* checkIn;
    const char* checkOut;
  } cases[] = {
      {At(2024, 3, 1, 0, 30), "2024-02-29 23:30:00", "2024-03-03 00:30:00"},
      {At(2025, 1, 1, 0, 5, 9), "2024-12-31 23:05:09", "2025-01-03 00:05:09"},
      {At(2024, 5, 6, 14, 3, 7), "2024-05-06 13:03:07", "2024-05-08 14:03:07"},
  };
  // Each case opens a new form, because the times are filled in when the form opens.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checkIn);
    gNow = c.now;
    Open();
    EXPECT_EQ(Edit("CheckInDateTimeTxt")->text(), Q(c.checkIn));
    EXPECT_EQ(Edit("CheckOutDateTimeTxt")->text(), Q(c.checkOut));
  }
}

// A read always overwrites the number field, even on failure, with whatever the driver left in its
// output.
TEST_F(HandTestDialog, ReadShowsWhateverTheDriverLeftAndPassesAnEmptyNumber) {
  struct Case {
    const char* name;
    FakeHand::Answer answer;
    const char* shown;
  } cases[] = {
      {"read", {true, "H-0042"}, "H-0042"},
      {"failure leaving nothing", {false, ""}, ""},
      {"failure leaving a number", {false, "partial"}, "partial"},
      {"success leaving nothing", {true, ""}, ""},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver_.Calls.clear();
    driver_.Next = c.answer;
    Edit("HandNoTxt")->setText(Q("777"));  // never sent, always overwritten
    Click("ReadCardBtn");
    EXPECT_EQ(Edit("HandNoTxt")->text(), Q(c.shown));
    // The empty brackets in "ReadHand()" show that the field's "777" was not handed to the driver.
    EXPECT_EQ(driver_.Calls, std::vector<std::string>{"ReadHand()"});
  }
}

// Whatever the driver answers or leaves in its output, write and erase leave every field
// unchanged, and both are handed an empty number.
TEST_F(HandTestDialog, WriteAndEraseChangeNothingInTheDialogWhateverTheDriverAnswers) {
  Open();
  Edit("HandNoTxt")->setText(Q("typed"));
  const QString before = Fields();
  // Three answers, with both buttons clicked for each one, give the six calls checked below.
  for (const FakeHand::Answer& answer :
       {FakeHand::Answer{true, "H-1"}, {false, "H-2"}, {false, ""}}) {
    SCOPED_TRACE(answer.HandNo);
    driver_.Next = answer;
    Click("WriteCardBtn");
    Click("EraseCardBtn");
    EXPECT_EQ(Fields(), before);
  }
  EXPECT_EQ(driver_.Calls, (std::vector<std::string>{"IssueHand()", "EraseHand()", "IssueHand()",
                                                     "EraseHand()", "IssueHand()", "EraseHand()"}));
}

// Building, floor, room and time texts that look invalid, together with the checked copy box,
// raise no message box and never reach the driver.
TEST_F(HandTestDialog, RoomTimeAndCopyFieldsHaveNoEffectOnAnyOperation) {
  Open();
  Type("RoomBuildingCodeTxt", "zz");
  Type("RoomFloorCodeTxt", "");
  Type("RoomNoTxt", "<&>");
  Type("CheckInDateTimeTxt", "not a time");
  Type("CheckOutDateTimeTxt", "2024-13-45 99:99:99");
  Find<QCheckBox>(form_.get(), "IsCopyCheckBox")->setChecked(true);
  driver_.Next = {true, "N1"};

  // Armed before the clicks, so any message box a click opened would be recorded and closed
  // instead of blocking the test.
  ModalAnswers answers;
  auto box = answers.MessageBox();
  for (const char* button :
       {"OpenPortBtn", "beepBtn", "WriteCardBtn", "ReadCardBtn", "EraseCardBtn", "ClosePortBtn"})
    Click(button);
  EXPECT_FALSE(box->Shown);  // nothing is parsed, so nothing can be refused
  EXPECT_EQ(driver_.Calls, (std::vector<std::string>{"OpenPort", "Beep", "IssueHand()",
                                                     "ReadHand()", "EraseHand()", "ClosePort"}));
  // Only the read writes this field, and "N1" is what Next leaves.
  EXPECT_EQ(Edit("HandNoTxt")->text(), Q("N1"));
}

// Card logs the call and then throws. The exception text reaches a Critical box, the dialog stays
// open, and the field keeps "before" because nothing was written back.
TEST_F(HandTestDialog, DriverErrorReachesTheErrorBoxAndTheDialogStaysOpen) {
  Open();
  Edit("HandNoTxt")->setText(Q("before"));
  driver_.Failure = "hand encoder not answering";
  ModalAnswers answers;
  auto box = answers.MessageBox();
  Click("ReadCardBtn");
  ASSERT_TRUE(box->Shown);
  EXPECT_EQ(box->Text, Q("hand encoder not answering"));
  EXPECT_EQ(box->Icon, QMessageBox::Critical);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Edit("HandNoTxt")->text(), Q("before"));
}

TEST_F(HandTestDialog, OpensModalWithoutOwnerAndIsGoneWhenClosed) {
  QPointer<THandTestForm> shown;
  bool modal = false;
  // owner starts at a live dummy object, so a null parent can be told apart from the answer never
  // having run.
  QObject unset;
  QObject* owner = &unset;
  QString typedLeftOver = Q("unset");
  {
    ModalAnswers answers;
    answers.On<THandTestForm>([&](THandTestForm* dialog) {
      shown = dialog;
      modal = dialog->isModal();
      owner = dialog->parent();
      QTest::keyClicks(Find<QLineEdit>(dialog, "HandNoTxt"), Q("typed"));
      dialog->reject();
    });
    // Returns only after the armed answer has rejected the dialog; the answer's timer fires inside
    // the dialog's exec() loop.
    ShowHandTestForm();
  }
  EXPECT_TRUE(modal);
  EXPECT_EQ(owner, nullptr);
  // The QPointer is null once the dialog object is destroyed, which shows the dialog does not
  // outlive the call.
  EXPECT_TRUE(shown.isNull());
  {
    ModalAnswers answers;
    answers.On<THandTestForm>([&](THandTestForm* dialog) {
      typedLeftOver = Find<QLineEdit>(dialog, "HandNoTxt")->text();
      dialog->reject();
    });
    ShowHandTestForm();
  }
  // The second showing has an empty number field, so text typed in the first dialog does not carry
  // over.
  EXPECT_EQ(typedLeftOver, QString());
}

// Checks a fixed window size (minimum equals maximum), an 11-pixel font, and the exact captions
// and geometry of each control.
TEST_F(HandTestDialog, LooksAsLaidOut) {
  Open();
  EXPECT_EQ(form_->windowTitle(), Q("测试"));
  EXPECT_EQ(form_->size(), QSize(599, 394));
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  EXPECT_EQ(form_->font().pixelSize(), 11);
  struct Control {
    const char* name;
    const char* text;
    QRect place;
  } buttons[] = {
      {"OpenPortBtn", "打开串口", {144, 24, 75, 25}},  {"beepBtn", "Beep", {280, 24, 75, 25}},
      {"ClosePortBtn", "关闭串口", {424, 24, 75, 25}}, {"WriteCardBtn", "写卡", {424, 248, 75, 25}},
      {"ReadCardBtn", "读卡", {320, 304, 75, 25}},     {"EraseCardBtn", "销卡", {424, 304, 75, 25}},
  };
  for (const Control& c : buttons) {
    auto* button = Find<QPushButton>(form_.get(), c.name);
    EXPECT_EQ(button->text(), Q(c.text)) << c.name;
    EXPECT_EQ(button->geometry(), c.place) << c.name;
  }
  const Control edits[] = {
      {"RoomBuildingCodeTxt", "00", {160, 152, 71, 21}},
      {"RoomFloorCodeTxt", "01", {280, 152, 71, 21}},
      {"RoomNoTxt", "01", {424, 152, 71, 21}},
      {"CheckInDateTimeTxt", nullptr, {160, 200, 121, 21}},
      {"CheckOutDateTimeTxt", nullptr, {336, 200, 121, 21}},
      {"HandNoTxt", "", {160, 304, 121, 21}},
  };
  for (const Control& c : edits) {
    // A nullptr text skips the check for the two time fields, whose contents depend on the clock.
    if (c.text) {
      EXPECT_EQ(Edit(c.name)->text(), Q(c.text)) << c.name;
    }
    EXPECT_EQ(Edit(c.name)->geometry(), c.place) << c.name;
  }
  struct Label {
    const char* name;
    const char* text;
    QPoint place;
  } labels[] = {{"Label1", "卡号", {104, 312}},      {"Label2", "楼号:", {104, 152}},
                {"Label3", "楼层:", {248, 152}},     {"Label4", "房号:", {392, 152}},
                {"Label7", "起始时间：", {96, 200}}, {"Label8", "到", {304, 200}}};
  for (const Label& l : labels) {
    auto* label = Find<QLabel>(form_.get(), l.name);
    EXPECT_EQ(label->text(), Q(l.text)) << l.name;
    EXPECT_EQ(label->pos(), l.place) << l.name;
  }
  auto* copy = Find<QCheckBox>(form_.get(), "IsCopyCheckBox");
  EXPECT_EQ(copy->text(), Q("复制"));
  EXPECT_FALSE(copy->isChecked());
  EXPECT_EQ(copy->geometry(), QRect(320, 256, 57, 17));
}

}  // namespace
