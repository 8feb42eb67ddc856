/*
 * Tests the member-card test dialog by installing a recording FakeMember as the global
 * MemberDriver and clicking the dialog's buttons with Qt Test. Each driver method logs its name in
 * Calls and its arguments in Writes, Reads or Prints. ReadMemberCard also copies OnEncoder into
 * its outputs, or throws Failure before doing so. The tests check the channel value each call gets
 * from the card-type combo box, which fields are passed or overwritten, the fixed print receipt,
 * password masking, error reporting, modality and layout.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>
#include <stdexcept>

#include "gui/GuiTestSupport.h"
#include "member/BaseMemberUnit.h"
#include "member/MemberTestFormUnit.h"
#include "platform/CodePage.h"
#include "shell/InterfaceUnit.h"

using guitest::Find;
using guitest::ModalAnswers;
using guitest::Q;

namespace {

// A driver that remembers each call with its arguments and answers as told.
class FakeMember : public TBaseMember {
 public:
  // The arguments of one WriteMemberCard call, copied as given.
  struct Write {
    std::string CardNo, Text1, Text2, Text3;
    int32_t Channel = 0;
  };
  // The flag and the output strings as they were on entry, before ReadMemberCard overwrites them,
  // so a test can see what the dialog handed in.
  struct Read {
    bool ReadFlag = true;
    std::string CardNo, Password, ExpireDate, GuestName, Score;  // as handed in
    int32_t Channel = 0;
  };
  struct Print {
    std::string CardNo, Text;
  };
  // What a read leaves in its outputs.
  struct Card {
    bool Result = false;
    std::string CardNo, Password, ExpireDate, GuestName, Score;
  };

  bool OpenPort() override { return Calls.push_back("OpenPort"), true; }
  bool ClosePort() override { return Calls.push_back("ClosePort"), true; }
  void Beep() override { Calls.push_back("Beep"); }
  bool WriteMemberCard(const std::string& CardNo, const std::string& Text1,
                       const std::string& Text2, const std::string& Text3,
                       int32_t Channel) override {
    Calls.push_back("WriteMemberCard");
    Writes.push_back({CardNo, Text1, Text2, Text3, Channel});
    return true;
  }
  // Logs and copies the arguments before throwing, so a failed read is still recorded. When
  // Failure is set, the outputs keep what was handed in.
  bool ReadMemberCard(bool ReadFlag, std::string& CardNo, std::string& Password,
                      std::string& ExpireDate, std::string& GuestName, std::string& Score,
                      int32_t Channel) override {
    Calls.push_back("ReadMemberCard");
    Reads.push_back({ReadFlag, CardNo, Password, ExpireDate, GuestName, Score, Channel});
    if (!Failure.empty()) throw std::runtime_error(Failure);
    CardNo = OnEncoder.CardNo;
    Password = OnEncoder.Password;
    ExpireDate = OnEncoder.ExpireDate;
    GuestName = OnEncoder.GuestName;
    Score = OnEncoder.Score;
    return OnEncoder.Result;
  }
  // Always answers false; the print test checks only what is passed.
  bool PrintMemberCard(const std::string& CardNo, const std::string& Text) override {
    Calls.push_back("PrintMemberCard");
    Prints.push_back({CardNo, Text});
    return false;
  }

  std::vector<std::string> Calls;
  std::vector<Write> Writes;
  std::vector<Read> Reads;
  std::vector<Print> Prints;
  Card OnEncoder;
  std::string Failure;  // raised by ReadMemberCard when set
};

// The receipt sent with every print. In GBK it is 28 bytes: two line breaks at 2 bytes each, eight
// Chinese characters at 2 bytes each, and ":100" and ":300" at 4 bytes each.
constexpr const char* kPrintText = "\r\n当前消费:100\r\n卡内余额:300";

class MemberTestDialog : public testing::Test {
 protected:
  void SetUp() override { MemberDriver = &driver_; }
  // The form is destroyed before MemberDriver is cleared, so it never outlives its driver.
  void TearDown() override {
    form_.reset();
    MemberDriver = nullptr;
  }

  void Open() {
    form_ = std::make_unique<TMemberTestForm>();
    form_->show();
  }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(form_.get(), name); }
  QComboBox* Channel() { return Find<QComboBox>(form_.get(), "ChannelCmb"); }
  void Click(const char* button) {
    QTest::mouseClick(Find<QPushButton>(form_.get(), button), Qt::LeftButton);
  }
  // Qt Test types ASCII keys only; other text goes in as one insertion.
  void Type(QLineEdit* edit, const char* text) {
    edit->clear();
    const QString typed = Q(text);
    bool ascii = true;
    // ascii stays true only if every code unit is below 0x80. For example, "VIP" is typed key by
    // key, while "酒店会员卡 " is inserted whole.
    for (QChar c : typed) ascii = ascii && c.unicode() < 0x80;
    if (ascii)
      QTest::keyClicks(edit, typed);
    else
      edit->insert(typed);
  }

  FakeMember driver_;
  std::unique_ptr<TMemberTestForm> form_;
};

// The channel is -1 only while the combo text is exactly the first item's text. Any other text,
// including that text with a trailing blank, or an empty text, gives 11 for both read and write.
TEST_F(MemberTestDialog, ChannelIsMinusOneOnlyForTheHotelCardText) {
  struct Case {
    const char* name;
    std::vector<int> chosen;  // items chosen from the list, in order
    const char* typed;        // typed into the list's field afterwards, nullptr for nothing
    int32_t channel;
  } cases[] = {
      {"first item as opened", {}, nullptr, -1},
      {"alliance card chosen", {1}, nullptr, 11},
      {"hotel card chosen again", {1, 0}, nullptr, -1},
      {"other text typed", {}, "VIP", 11},
      {"hotel card text with a blank", {}, "酒店会员卡 ", 11},
      {"hotel card text typed over the alliance card", {1}, "酒店会员卡", -1},
      {"empty text", {}, "", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    // Items are chosen in order, so {1, 0} ends back on the first item.
    for (int item : c.chosen) Channel()->setCurrentIndex(item);
    // Typing into the editable combo's line edit replaces the shown text without changing the
    // items.
    if (c.typed) Type(Channel()->lineEdit(), c.typed);
    driver_.Writes.clear();
    driver_.Reads.clear();
    Click("ReadCardBtn");
    Click("WriteCardBtn");
    ASSERT_EQ(driver_.Reads.size(), 1u);
    ASSERT_EQ(driver_.Writes.size(), 1u);
    EXPECT_EQ(driver_.Reads[0].Channel, c.channel);
    EXPECT_EQ(driver_.Writes[0].Channel, c.channel);
  }
}

// The write passes the card number field and three empty texts. PasswordEdit never reaches the
// driver, and the card number field is left as typed.
TEST_F(MemberTestDialog, WritePassesTheCardNumberFieldAloneAndNeverThePassword) {
  struct Case {
    const char* cardNo;
    const char* password;
  } cases[] = {{"", ""}, {"", "secret"}, {"6001 0002", "secret"}, {"卡-1", ""}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cardNo);
    driver_.Writes.clear();
    Type(Edit("CardNoEdit"), c.cardNo);
    Type(Edit("PasswordEdit"), c.password);
    Click("WriteCardBtn");
    ASSERT_EQ(driver_.Writes.size(), 1u);
    const FakeMember::Write& write = driver_.Writes[0];
    EXPECT_EQ(write.CardNo, c.cardNo);
    EXPECT_EQ(write.Text1, "");
    EXPECT_EQ(write.Text2, "");
    EXPECT_EQ(write.Text3, "");
    EXPECT_EQ(Edit("CardNoEdit")->text(), Q(c.cardNo));  // the write shows nothing
  }
}

// The first print comes from a new dialog and the second after the fields and channel have
// changed; both send card number 88888888 and the same text.
TEST_F(MemberTestDialog, PrintAlwaysSendsTheSampleReceiptWhateverTheFieldsHold) {
  Open();
  Click("PrintCardBtn");
  Type(Edit("CardNoEdit"), "123");
  Type(Edit("PasswordEdit"), "pw");
  Channel()->setCurrentIndex(1);
  Click("PrintCardBtn");
  ASSERT_EQ(driver_.Prints.size(), 2u);
  for (const FakeMember::Print& print : driver_.Prints) {
    EXPECT_EQ(print.CardNo, "88888888");
    EXPECT_EQ(print.Text, kPrintText);
  }
  // 28 bytes, as worked out at kPrintText.
  EXPECT_EQ(platform::Utf8ToGbk(driver_.Prints[0].Text).size(), 28u);
  EXPECT_EQ(driver_.Calls, (std::vector<std::string>{"PrintMemberCard", "PrintMemberCard"}));
}

// The read passes ReadFlag false with empty outputs, and the two fields show whatever the driver
// left, even on failure.
TEST_F(MemberTestDialog, ReadOverwritesCardNumberAndPasswordWhateverTheOutcome) {
  struct Case {
    const char* name;
    FakeMember::Card card;
    const char* cardNo;
    const char* password;
  } cases[] = {
      {"read", {true, "6001", "pw12", "2025-12-31", "张三", "300"}, "6001", "pw12"},
      {"failure leaving nothing", {false, "", "", "", "", ""}, "", ""},
      {"failure leaving a number", {false, "6002", "", "", "", ""}, "6002", ""},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver_.Reads.clear();
    driver_.OnEncoder = c.card;
    // Fields are filled first so that being overwritten with empty text can be seen.
    Edit("CardNoEdit")->setText(Q("typed number"));
    Edit("PasswordEdit")->setText(Q("typed password"));
    Click("ReadCardBtn");
    EXPECT_EQ(Edit("CardNoEdit")->text(), Q(c.cardNo));
    EXPECT_EQ(Edit("PasswordEdit")->text(), Q(c.password));
    ASSERT_EQ(driver_.Reads.size(), 1u);
    const FakeMember::Read& read = driver_.Reads[0];
    EXPECT_FALSE(read.ReadFlag);
    // The fields never go to the driver: every output starts empty.
    EXPECT_EQ(read.CardNo + read.Password + read.ExpireDate + read.GuestName + read.Score, "");
  }
}

TEST_F(MemberTestDialog, PasswordReadIsShownMasked) {
  driver_.OnEncoder = {true, "6001", "pw12", "", "", ""};
  Open();
  Click("ReadCardBtn");
  EXPECT_EQ(Edit("PasswordEdit")->echoMode(), QLineEdit::Password);
  // Four mask characters for the four-character "pw12".
  EXPECT_EQ(Edit("PasswordEdit")->displayText(), Q("****"));
}

TEST_F(MemberTestDialog, PortAndBeepButtonsReachTheDriver) {
  Open();
  for (const char* button : {"OpenPortBtn", "beepBtn", "ClosePortBtn"}) Click(button);
  EXPECT_EQ(driver_.Calls, (std::vector<std::string>{"OpenPort", "Beep", "ClosePort"}));
}

// The read throws before copying its outputs, so the error box shows the text, the dialog stays
// open, and the card number keeps "before".
TEST_F(MemberTestDialog, DriverErrorReachesTheErrorBoxAndTheDialogStaysOpen) {
  Open();
  Edit("CardNoEdit")->setText(Q("before"));
  driver_.Failure = "member reader not answering";
  ModalAnswers answers;
  auto box = answers.MessageBox();
  Click("ReadCardBtn");
  ASSERT_TRUE(box->Shown);
  EXPECT_EQ(box->Text, Q("member reader not answering"));
  EXPECT_EQ(box->Icon, QMessageBox::Critical);
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Edit("CardNoEdit")->text(), Q("before"));
}

TEST_F(MemberTestDialog, OpensModalWithoutOwnerAndStartsAfreshEachTime) {
  QPointer<TMemberTestForm> shown;
  bool modal = false;
  // A live dummy object, so a null parent can be told apart from the answer never having run.
  QObject unset;
  QObject* owner = &unset;
  {
    ModalAnswers answers;
    answers.On<TMemberTestForm>([&](TMemberTestForm* dialog) {
      shown = dialog;
      modal = dialog->isModal();
      owner = dialog->parent();
      Find<QComboBox>(dialog, "ChannelCmb")->setCurrentIndex(1);
      Find<QLineEdit>(dialog, "CardNoEdit")->setText(Q("typed"));
      dialog->reject();
    });
    ShowMemberTestForm();
  }
  EXPECT_TRUE(modal);
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(shown.isNull());

  QString channel, cardNo = Q("unset");
  {
    ModalAnswers answers;
    answers.On<TMemberTestForm>([&](TMemberTestForm* dialog) {
      channel = Find<QComboBox>(dialog, "ChannelCmb")->currentText();
      cardNo = Find<QLineEdit>(dialog, "CardNoEdit")->text();
      dialog->reject();
    });
    ShowMemberTestForm();
  }
  // The second showing is back on the first item with an empty card number, so changes made in the
  // first dialog do not carry over.
  EXPECT_EQ(channel, Q("酒店会员卡"));
  EXPECT_EQ(cardNo, QString());
}

TEST_F(MemberTestDialog, LooksAsLaidOut) {
  Open();
  EXPECT_EQ(form_->windowTitle(), Q("测试"));
  EXPECT_EQ(form_->size(), QSize(441, 311));
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  EXPECT_EQ(form_->font().pixelSize(), 11);
  struct Control {
    const char* name;
    const char* text;
    QRect place;
  } buttons[] = {
      {"OpenPortBtn", "打开串口", {24, 16, 75, 25}},
      {"beepBtn", "Beep", {160, 16, 75, 25}},
      {"ClosePortBtn", "关闭串口", {296, 16, 75, 25}},
      {"ReadCardBtn", "读卡", {78, 221, 75, 25}},
      {"WriteCardBtn", "写卡", {182, 221, 75, 25}},
      {"PrintCardBtn", "打印卡", {280, 221, 75, 25}},
  };
  for (const Control& c : buttons) {
    auto* button = Find<QPushButton>(form_.get(), c.name);
    EXPECT_EQ(button->text(), Q(c.text)) << c.name;
    EXPECT_EQ(button->geometry(), c.place) << c.name;
  }
  EXPECT_EQ(Edit("CardNoEdit")->geometry(), QRect(150, 125, 169, 21));
  EXPECT_EQ(Edit("CardNoEdit")->text(), QString());
  EXPECT_EQ(Edit("PasswordEdit")->geometry(), QRect(150, 165, 169, 21));
  EXPECT_EQ(Edit("PasswordEdit")->text(), QString());

  QComboBox* channel = Channel();
  // The combo box is editable, which is why the channel test can type into its lineEdit().
  EXPECT_TRUE(channel->isEditable());
  EXPECT_EQ(channel->geometry(), QRect(150, 77, 169, 21));
  ASSERT_EQ(channel->count(), 2);
  EXPECT_EQ(channel->itemText(0), Q("酒店会员卡"));
  EXPECT_EQ(channel->itemText(1), Q("Zarvo联盟卡"));
  EXPECT_EQ(channel->currentIndex(), 0);

  auto* type = Find<QLabel>(form_.get(), "Label3");
  EXPECT_EQ(type->text(), Q("类型"));
  EXPECT_EQ(type->geometry(), QRect(94, 83, 32, 13));
  EXPECT_EQ(Find<QLabel>(form_.get(), "Label1")->text(), Q("卡号"));
  EXPECT_EQ(Find<QLabel>(form_.get(), "Label1")->pos(), QPoint(94, 133));
  EXPECT_EQ(Find<QLabel>(form_.get(), "Label2")->text(), Q("密码:"));
  EXPECT_EQ(Find<QLabel>(form_.get(), "Label2")->pos(), QPoint(94, 173));
}

}  // namespace
