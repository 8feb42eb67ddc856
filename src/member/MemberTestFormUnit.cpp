#include "member/MemberTestFormUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "member/BaseMemberUnit.h"
#include "shell/GuiApplication.h"
#include "shell/GuiWidgets.h"
#include "shell/InterfaceUnit.h"

namespace {

constexpr const char* kHotelCard = "酒店会员卡";
constexpr const char* kAllianceCard = "Zarvo联盟卡";
constexpr int32_t kHotelChannel = -1;
constexpr int32_t kAllianceChannel = 11;

// What the print button puts on every card: a sample receipt.
constexpr const char* kPrintCardNo = "88888888";
constexpr const char* kPrintText = "\r\n当前消费:100\r\n卡内余额:300";

}  // namespace

TMemberTestForm::TMemberTestForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MemberTestForm"));
  setWindowTitle(QStringLiteral("测试"));
  UseTestDialogFont(this);
  setFixedSize(441, 311);

  OpenPortBtn = MakeButton(this, "OpenPortBtn", QStringLiteral("打开串口"), {24, 16, 75, 25});
  beepBtn = MakeButton(this, "beepBtn", QStringLiteral("Beep"), {160, 16, 75, 25});
  ClosePortBtn = MakeButton(this, "ClosePortBtn", QStringLiteral("关闭串口"), {296, 16, 75, 25});
  Label3 = MakeLabel(this, "Label3", QStringLiteral("类型"), 94, 83);
  Label3->resize(32, 13);
  ChannelCmb = new QComboBox(this);
  ChannelCmb->setObjectName(QStringLiteral("ChannelCmb"));
  ChannelCmb->setEditable(true);
  ChannelCmb->addItems({QString::fromUtf8(kHotelCard), QString::fromUtf8(kAllianceCard)});
  ChannelCmb->setCurrentIndex(0);
  ChannelCmb->setGeometry(150, 77, 169, 21);
  Label1 = MakeLabel(this, "Label1", QStringLiteral("卡号"), 94, 133);
  CardNoEdit = MakeEdit(this, "CardNoEdit", QString(), {150, 125, 169, 21});
  Label2 = MakeLabel(this, "Label2", QStringLiteral("密码:"), 94, 173);
  PasswordEdit = MakeEdit(this, "PasswordEdit", QString(), {150, 165, 169, 21});
  PasswordEdit->setEchoMode(QLineEdit::Password);
  PasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  ReadCardBtn = MakeButton(this, "ReadCardBtn", QStringLiteral("读卡"), {78, 221, 75, 25});
  WriteCardBtn = MakeButton(this, "WriteCardBtn", QStringLiteral("写卡"), {182, 221, 75, 25});
  PrintCardBtn = MakeButton(this, "PrintCardBtn", QStringLiteral("打印卡"), {280, 221, 75, 25});

  ConnectCommand(OpenPortBtn, &QPushButton::clicked, this, [this] { OpenPortBtnClick(); });
  ConnectCommand(beepBtn, &QPushButton::clicked, this, [this] { beepBtnClick(); });
  ConnectCommand(ClosePortBtn, &QPushButton::clicked, this, [this] { ClosePortBtnClick(); });
  ConnectCommand(ReadCardBtn, &QPushButton::clicked, this, [this] { ReadCardBtnClick(); });
  ConnectCommand(WriteCardBtn, &QPushButton::clicked, this, [this] { WriteCardBtnClick(); });
  ConnectCommand(PrintCardBtn, &QPushButton::clicked, this, [this] { PrintCardBtnClick(); });
}

// Only the hotel's own card is named in full; anything else the operator
// picks or types means the alliance card.
int32_t TMemberTestForm::Channel() const {
  return ChannelCmb->currentText() == QString::fromUtf8(kHotelCard) ? kHotelChannel
                                                                    : kAllianceChannel;
}

// The dialog opens only while a driver is installed, and the driver stays
// until the process ends; the checks only keep a stray click harmless. The
// outcome of a card operation is the driver's to report.
void TMemberTestForm::OpenPortBtnClick() {
  if (MemberDriver) MemberDriver->OpenPort();
}

void TMemberTestForm::beepBtnClick() {
  if (MemberDriver) MemberDriver->Beep();
}

void TMemberTestForm::ClosePortBtnClick() {
  if (MemberDriver) MemberDriver->ClosePort();
}

void TMemberTestForm::ReadCardBtnClick() {
  if (!MemberDriver) return;
  std::string cardNo, password, expireDate, guestName, score;
  MemberDriver->ReadMemberCard(false, cardNo, password, expireDate, guestName, score, Channel());
  // Also after a failed read: the fields then show what the driver left.
  CardNoEdit->setText(QString::fromStdString(cardNo));
  PasswordEdit->setText(QString::fromStdString(password));
}

void TMemberTestForm::WriteCardBtnClick() {
  if (!MemberDriver) return;
  MemberDriver->WriteMemberCard(CardNoEdit->text().toStdString(), "", "", "", Channel());
}

void TMemberTestForm::PrintCardBtnClick() {
  if (MemberDriver) MemberDriver->PrintMemberCard(kPrintCardNo, kPrintText);
}

void ShowMemberTestForm() {
  ShowOverActiveWindow<TMemberTestForm>();
}
