#include "hand/HandTestFormUnit.h"

#include <QLineEdit>
#include <string>

#include "hand/BaseHandUnit.h"
#include "shell/GuiWidgets.h"
#include "shell/InterfaceUnit.h"

THandTestForm::THandTestForm(QWidget* parent)
    : TCardTestForm("HandTestForm", "HandNoTxt", parent), HandNoTxt(NumberTxt) {}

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
  ShowOverActiveWindow<THandTestForm>();
}
