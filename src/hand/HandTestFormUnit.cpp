#include "hand/HandTestFormUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "hand/BaseHandUnit.h"
#include "platform/DateTime.h"
#include "shell/GuiApplication.h"
#include "shell/InterfaceUnit.h"

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect place) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(place);
  button->setAutoDefault(false);
  return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, QRect place) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromUtf8(name));
  edit->setGeometry(place);
  return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

QString DateTimeText(platform::TDateTime t) {
  return QString::fromStdString(platform::DateTimeToStr(t));
}

}  // namespace

THandTestForm::THandTestForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HandTestForm"));
  setWindowTitle(QStringLiteral("测试"));
  QFont dialogFont = font();
  dialogFont.setFamilies({QStringLiteral("MS Sans Serif")});
  dialogFont.setPixelSize(11);
  setFont(dialogFont);
  setFixedSize(599, 394);

  OpenPortBtn = MakeButton(this, "OpenPortBtn", QStringLiteral("打开串口"), {144, 24, 75, 25});
  beepBtn = MakeButton(this, "beepBtn", QStringLiteral("Beep"), {280, 24, 75, 25});
  ClosePortBtn = MakeButton(this, "ClosePortBtn", QStringLiteral("关闭串口"), {424, 24, 75, 25});
  Label2 = MakeLabel(this, "Label2", QStringLiteral("楼号:"), 104, 152);
  RoomBuildingCodeTxt =
      MakeEdit(this, "RoomBuildingCodeTxt", QStringLiteral("00"), {160, 152, 71, 21});
  Label3 = MakeLabel(this, "Label3", QStringLiteral("楼层:"), 248, 152);
  RoomFloorCodeTxt = MakeEdit(this, "RoomFloorCodeTxt", QStringLiteral("01"), {280, 152, 71, 21});
  Label4 = MakeLabel(this, "Label4", QStringLiteral("房号:"), 392, 152);
  RoomNoTxt = MakeEdit(this, "RoomNoTxt", QStringLiteral("01"), {424, 152, 71, 21});
  Label7 = MakeLabel(this, "Label7", QStringLiteral("起始时间："), 96, 200);
  CheckInDateTimeTxt = MakeEdit(this, "CheckInDateTimeTxt", QString(), {160, 200, 121, 21});
  Label8 = MakeLabel(this, "Label8", QStringLiteral("到"), 304, 200);
  CheckOutDateTimeTxt = MakeEdit(this, "CheckOutDateTimeTxt", QString(), {336, 200, 121, 21});
  WriteCardBtn = MakeButton(this, "WriteCardBtn", QStringLiteral("写卡"), {424, 248, 75, 25});
  IsCopyCheckBox = new QCheckBox(QStringLiteral("复制"), this);
  IsCopyCheckBox->setObjectName(QStringLiteral("IsCopyCheckBox"));
  IsCopyCheckBox->setGeometry(320, 256, 57, 17);
  Label1 = MakeLabel(this, "Label1", QStringLiteral("卡号"), 104, 312);
  HandNoTxt = MakeEdit(this, "HandNoTxt", QString(), {160, 304, 121, 21});
  ReadCardBtn = MakeButton(this, "ReadCardBtn", QStringLiteral("读卡"), {320, 304, 75, 25});
  EraseCardBtn = MakeButton(this, "EraseCardBtn", QStringLiteral("销卡"), {424, 304, 75, 25});

  ConnectCommand(OpenPortBtn, &QPushButton::clicked, this, [this] { OpenPortBtnClick(); });
  ConnectCommand(beepBtn, &QPushButton::clicked, this, [this] { beepBtnClick(); });
  ConnectCommand(ClosePortBtn, &QPushButton::clicked, this, [this] { ClosePortBtnClick(); });
  ConnectCommand(WriteCardBtn, &QPushButton::clicked, this, [this] { WriteCardBtnClick(); });
  ConnectCommand(ReadCardBtn, &QPushButton::clicked, this, [this] { ReadCardBtnClick(); });
  ConnectCommand(EraseCardBtn, &QPushButton::clicked, this, [this] { EraseCardBtnClick(); });

  FormCreate();
}

void THandTestForm::FormCreate() {
  const platform::TDateTime now = platform::Now();
  CheckInDateTimeTxt->setText(DateTimeText(now - 1.0 / 24));
  CheckOutDateTimeTxt->setText(DateTimeText(now + 2));
}

// The dialog opens only while a driver is installed, and the driver stays
// until the process ends; the checks only keep a stray click harmless. The
// outcome of a card operation is the driver's to report: the dialog shows
// nothing of it, except the number a read leaves.
void THandTestForm::OpenPortBtnClick() {
  if (HandDriver) HandDriver->OpenPort();
}

void THandTestForm::beepBtnClick() {
  if (HandDriver) HandDriver->Beep();
}

void THandTestForm::ClosePortBtnClick() {
  if (HandDriver) HandDriver->ClosePort();
}

void THandTestForm::WriteCardBtnClick() {
  std::string handNo;
  if (HandDriver) HandDriver->IssueHand(handNo);
}

void THandTestForm::ReadCardBtnClick() {
  if (!HandDriver) return;
  std::string handNo;
  // Also after a failed read: the field then shows what the driver left.
  HandDriver->ReadHand(handNo);
  HandNoTxt->setText(QString::fromStdString(handNo));
}

void THandTestForm::EraseCardBtnClick() {
  std::string handNo;
  if (HandDriver) HandDriver->EraseHand(handNo);
}

void ShowHandTestForm() {
  QWidget* over = QApplication::activeWindow();
  THandTestForm form;
  if (over) form.move(over->geometry().center() - form.rect().center());
  form.exec();
}
