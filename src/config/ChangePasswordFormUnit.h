#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Sets a new administrator password. The caller has asked for the current
// one already.
class TChangePasswordForm : public QDialog {
  Q_OBJECT

 public:
  explicit TChangePasswordForm(QWidget* owner = nullptr);

 private:
  void btnOKClick();

  QLineEdit* edtPswd;
  QLineEdit* edtConfirmPswd;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Image1;
};

// Shows the change dialog modally and destroys it.
void ShowChangePassword(QWidget* owner = nullptr);
