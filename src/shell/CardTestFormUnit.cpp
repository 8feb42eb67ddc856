/*
 * Lays out the shared card test dialog at fixed pixels and prefills the room codes and the
 * validity period. Each button is wired through ConnectCommand to a pure virtual handler that each
 * derived dialog supplies. The connections are made in the base constructor, but clicks only
 * arrive later from the event loop, once the derived object is complete, so they reach the derived
 * overrides.
 */
#include "shell/CardTestFormUnit.h"

#include <QCheckBox>

#include "platform/DateTime.h"
#include "shell/GuiApplication.h"
#include "shell/GuiWidgets.h"

TCardTestForm::TCardTestForm(const char* formName, const char* numberFieldName, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QString::fromUtf8(formName));
  setWindowTitle(QStringLiteral("测试"));
  UseTestDialogFont(this);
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
  // Only the number field takes its object name from the caller, so each derived dialog keeps its
  // own name for it.
  NumberTxt = MakeEdit(this, numberFieldName, QString(), {160, 304, 121, 21});
  ReadCardBtn = MakeButton(this, "ReadCardBtn", QStringLiteral("读卡"), {320, 304, 75, 25});
  EraseCardBtn = MakeButton(this, "EraseCardBtn", QStringLiteral("销卡"), {424, 304, 75, 25});

  // Each command runs through RunCommand, so an error raised by a handler ends in the error box
  // instead of unwinding through Qt.
  ConnectCommand(OpenPortBtn, &QPushButton::clicked, this, [this] { OpenPortBtnClick(); });
  ConnectCommand(beepBtn, &QPushButton::clicked, this, [this] { beepBtnClick(); });
  ConnectCommand(ClosePortBtn, &QPushButton::clicked, this, [this] { ClosePortBtnClick(); });
  ConnectCommand(WriteCardBtn, &QPushButton::clicked, this, [this] { WriteCardBtnClick(); });
  ConnectCommand(ReadCardBtn, &QPushButton::clicked, this, [this] { ReadCardBtnClick(); });
  ConnectCommand(EraseCardBtn, &QPushButton::clicked, this, [this] { EraseCardBtnClick(); });

  FormCreate();
}

void TCardTestForm::FormCreate() {
  // Read once so that both ends of the period come from the same moment. In days, 1.0 / 24 is one
  // hour: at 12:00 on a day the fields read 11:00 that day and 12:00 two days later.
  const platform::TDateTime now = platform::Now();
  CheckInDateTimeTxt->setText(QString::fromStdString(platform::DateTimeToStr(now - 1.0 / 24)));
  CheckOutDateTimeTxt->setText(QString::fromStdString(platform::DateTimeToStr(now + 2)));
}
