#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Lets the operator exercise the installed hand-card driver by hand. The
// room, time and copy fields only keep the door-lock dialog's look: no
// operation reads them, and the hand number typed is never sent.
class THandTestForm : public QDialog {
  Q_OBJECT

 public:
  explicit THandTestForm(QWidget* parent = nullptr);

 private:
  void FormCreate();
  void OpenPortBtnClick();
  void beepBtnClick();
  void ClosePortBtnClick();
  void WriteCardBtnClick();
  void ReadCardBtnClick();
  void EraseCardBtnClick();

  QPushButton* OpenPortBtn;
  QPushButton* beepBtn;
  QPushButton* ClosePortBtn;
  QLabel* Label2;
  QLineEdit* RoomBuildingCodeTxt;
  QLabel* Label3;
  QLineEdit* RoomFloorCodeTxt;
  QLabel* Label4;
  QLineEdit* RoomNoTxt;
  QLabel* Label7;
  QLineEdit* CheckInDateTimeTxt;
  QLabel* Label8;
  QLineEdit* CheckOutDateTimeTxt;
  QPushButton* WriteCardBtn;
  QCheckBox* IsCopyCheckBox;
  QLabel* Label1;
  QLineEdit* HandNoTxt;
  QPushButton* ReadCardBtn;
  QPushButton* EraseCardBtn;
};

// Shows the dialog modally, without an owner, over the active window, and
// destroys it when it closes.
void ShowHandTestForm();
