#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The encoder's serial port, card chip type and sector, edited by the
// administrator. The values take effect at the next card operation.
class TOptionForm : public QDialog {
  Q_OBJECT

 public:
  explicit TOptionForm(QWidget* parent = nullptr);

 private:
  void FormCreate();
  void OKBtnClick();
  void CancelBtnClick();

  QLabel* Label1;
  QComboBox* PortNameCmb;
  QLabel* Label2;
  QComboBox* LockTypeNameCmb;
  QLabel* Label3;
  QLineEdit* SectorNoEdit;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// Shows the dialog modally, without an owner, and destroys it. The lock
// driver's ShowOptions reaches it through ShowOptionFormHook.
void ShowOptionForm();
