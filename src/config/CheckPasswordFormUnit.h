#pragma once
#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The administrator password prompt. It stays open until the right password
// is entered or it is cancelled; there is no limit on the attempts.
class TCheckPasswordForm : public QDialog {
  Q_OBJECT

 public:
  explicit TCheckPasswordForm(QWidget* owner = nullptr);

 private:
  void btnOKClick();

  QLineEdit* edtPswd;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QLabel* Label1;
  QLabel* Image1;
};

// Shows the prompt modally; true exactly when the right password was entered.
bool CheckAdminPassword(QWidget* owner = nullptr);

// An entered password as it is compared and stored: blanks and control
// characters removed from both ends, the inside kept.
std::string TrimEntry(const QString& text);
