#pragma once
#include "shell/CardTestFormUnit.h"

// Lets the operator exercise the installed hand-card driver by hand. The
// room, time and copy fields only keep the door-lock dialog's look: no
// operation reads them, and the hand number typed is never sent.
class THandTestForm : public TCardTestForm {
  Q_OBJECT

 public:
  explicit THandTestForm(QWidget* parent = nullptr);

 private:
  void OpenPortBtnClick() override;
  void beepBtnClick() override;
  void ClosePortBtnClick() override;
  void WriteCardBtnClick() override;
  void ReadCardBtnClick() override;
  void EraseCardBtnClick() override;

  QLineEdit* HandNoTxt;
};

// Shows the dialog modally, without an owner, over the active window, and
// destroys it when it closes.
void ShowHandTestForm();
