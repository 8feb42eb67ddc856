#pragma once
#include <QDialog>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Lets the operator exercise the installed member-card driver by hand: the
// port, the beeper, and writing, reading and printing on a card of the
// channel chosen in the list.
class TMemberTestForm : public QDialog {
  Q_OBJECT

 public:
  explicit TMemberTestForm(QWidget* parent = nullptr);

 private:
  int32_t Channel() const;

  void OpenPortBtnClick();
  void beepBtnClick();
  void ClosePortBtnClick();
  void ReadCardBtnClick();
  void WriteCardBtnClick();
  void PrintCardBtnClick();

  QPushButton* OpenPortBtn;
  QPushButton* beepBtn;
  QPushButton* ClosePortBtn;
  QLabel* Label3;
  QComboBox* ChannelCmb;
  QLabel* Label1;
  QLineEdit* CardNoEdit;
  QLabel* Label2;
  QLineEdit* PasswordEdit;
  QPushButton* ReadCardBtn;
  QPushButton* WriteCardBtn;
  QPushButton* PrintCardBtn;
};

// Shows the dialog modally, without an owner, over the active window, and
// destroys it when it closes.
void ShowMemberTestForm();
