#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The card test dialog's layout, shared by the door-lock and the hand-card
// test dialogs: port, beep and card buttons, the room codes, the validity
// period (filled at creation with now minus an hour and now plus two days),
// the copy box and a number field, which each dialog names itself.
class TCardTestForm : public QDialog {
  Q_OBJECT

 protected:
  TCardTestForm(const char* formName, const char* numberFieldName, QWidget* parent);

  virtual void OpenPortBtnClick() = 0;
  virtual void beepBtnClick() = 0;
  virtual void ClosePortBtnClick() = 0;
  virtual void WriteCardBtnClick() = 0;
  virtual void ReadCardBtnClick() = 0;
  virtual void EraseCardBtnClick() = 0;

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
  QLineEdit* NumberTxt;
  QPushButton* ReadCardBtn;
  QPushButton* EraseCardBtn;

 private:
  void FormCreate();
};
