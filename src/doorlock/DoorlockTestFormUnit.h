#pragma once
#include "shell/CardTestFormUnit.h"

// Lets the operator exercise the installed lock driver by hand. A card
// written here follows the start-of-validity and record-keeping rules of an
// IssueCard request, with the times taken as typed.
class TDoorlockTestForm : public TCardTestForm {
  Q_OBJECT

 public:
  explicit TDoorlockTestForm(QWidget* parent = nullptr);

 private:
  void OpenPortBtnClick() override;
  void beepBtnClick() override;
  void ClosePortBtnClick() override;
  void WriteCardBtnClick() override;
  void ReadCardBtnClick() override;
  void EraseCardBtnClick() override;

  QLineEdit* CardNoTxt;
};

// Shows the dialog modally, without an owner, over the active window, and
// destroys it when it closes.
void ShowDoorlockTestForm();
