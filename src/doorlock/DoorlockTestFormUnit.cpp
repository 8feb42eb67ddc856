#include "doorlock/DoorlockTestFormUnit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <stdexcept>

#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/CardIssueUnit.h"
#include "platform/DateTime.h"
#include "shell/GuiApplication.h"
#include "shell/GuiWidgets.h"
#include "shell/InterfaceUnit.h"

TDoorlockTestForm::TDoorlockTestForm(QWidget* parent)
    : TCardTestForm("DoorlockTestForm", "CardNoTxt", parent), CardNoTxt(NumberTxt) {}

// The dialog opens only while a driver is installed, and the driver stays
// until the process ends; the checks only keep a stray click harmless.
void TDoorlockTestForm::OpenPortBtnClick() {
  if (Doorlock) Doorlock->OpenPort();
}

void TDoorlockTestForm::beepBtnClick() {
  if (Doorlock) Doorlock->Beep();
}

void TDoorlockTestForm::ClosePortBtnClick() {
  if (Doorlock) Doorlock->ClosePort();
}

void TDoorlockTestForm::WriteCardBtnClick() {
  TCardIssue issue;
  issue.RoomBuildingCode = RoomBuildingCodeTxt->text().toStdString();
  issue.RoomFloorCode = RoomFloorCodeTxt->text().toStdString();
  issue.RoomNo = RoomNoTxt->text().toStdString();
  try {
    issue.CheckIn = platform::StrToDateTime(CheckInDateTimeTxt->text().toStdString());
    issue.CheckOut = platform::StrToDateTime(CheckOutDateTimeTxt->text().toStdString());
  } catch (const std::invalid_argument& e) {
    ShowErrorBox(QString::fromStdString(e.what()));
    return;
  }
  issue.IsCopy = IsCopyCheckBox->isChecked();
  issue.GuestName = "Test";
  issue.RegisterId = "";
  int64_t cardNo = 0;
  // The outcome is not shown: the driver logs it, the record store keeps it.
  IssueCardWithRecords(Doorlock, issue, cardNo);
}

void TDoorlockTestForm::ReadCardBtnClick() {
  int64_t cardNo = 0;
  if (Doorlock && Doorlock->ReadCard(cardNo)) CardNoTxt->setText(QString::number(cardNo));
}

void TDoorlockTestForm::EraseCardBtnClick() {
  if (Doorlock) Doorlock->EraseCard();
}

void ShowDoorlockTestForm() {
  ShowOverActiveWindow<TDoorlockTestForm>();
}
