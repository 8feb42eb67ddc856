/*
 * The administrator password prompt, together with TrimEntry, which both password dialogs use. OK
 * compares the trimmed entry through SysOption->PasswordMatches. A match accepts the dialog. A
 * miss shows an error and puts focus back in the edit, so the prompt repeats until it gets a match
 * or Cancel. CheckAdminPassword runs the prompt modally and reports whether it was accepted.
 */
#include "config/CheckPasswordFormUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "config/SysOptionUnit.h"
#include "shell/GuiApplication.h"

// Converts the text to UTF-8, then strips bytes at or below 0x20, and DEL, from both ends. For
// example, " \tab c\n" becomes "ab c", and an all-blank entry becomes "".
std::string TrimEntry(const QString& text) {
  const std::string utf8 = text.toStdString();
  // Bytes of multi-byte UTF-8 characters are all above 0x7F, so trimming
  // bytes trims characters.
  auto isBlankOrControl = [](unsigned char c) { return c <= 0x20 || c == 0x7F; };
  // The range [first, last) shrinks from both sides and stops when the ends meet, so empty input
  // is handled.
  size_t first = 0;
  size_t last = utf8.size();
  while (first < last && isBlankOrControl(utf8[first])) ++first;
  while (last > first && isBlankOrControl(utf8[last - 1])) --last;
  return utf8.substr(first, last - first);
}

TCheckPasswordForm::TCheckPasswordForm(QWidget* owner) : QDialog(owner) {
  InitGuiResources();
  setObjectName(QStringLiteral("CheckPasswordForm"));
  setWindowTitle(QStringLiteral("请输入管理员密码"));
  QFont dialogFont = font();
  dialogFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun")});
  dialogFont.setPointSize(9);
  setFont(dialogFont);
  setFixedSize(306, 140);

  // Created in tab order: the edit, then OK, then Cancel.
  edtPswd = new QLineEdit(this);
  edtPswd->setObjectName(QStringLiteral("edtPswd"));
  edtPswd->setEchoMode(QLineEdit::Password);
  edtPswd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  edtPswd->setGeometry(112, 34, 170, 21);

  btnOK = new QPushButton(QIcon(QStringLiteral(":/images/ok.png")), QStringLiteral("确定"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(112, 92, 75, 25);
  btnOK->setDefault(true);
  ConnectCommand(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

  btnCancel =
      new QPushButton(QIcon(QStringLiteral(":/images/cancel.png")), QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(207, 92, 75, 25);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  Label1 = new QLabel(QStringLiteral("密码："), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(68, 38);
  Label1->adjustSize();

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(24, 28, 32, 32);
  Image1->setPixmap(QPixmap(QStringLiteral(":/images/lock32.png")));

  edtPswd->setFocus();
}

void TCheckPasswordForm::btnOKClick() {
  // Matching is left to SysOption; this form only trims the entry.
  if (SysOption->PasswordMatches(TrimEntry(edtPswd->text()))) {
    accept();
    return;
  }
  ShowMessageBox(this, QMessageBox::Critical, QStringLiteral("密码错误 ！"));
  // Focus goes back to the edit so the next attempt can be typed straight away.
  edtPswd->setFocus();
}

bool CheckAdminPassword(QWidget* owner) {
  TCheckPasswordForm form(owner);
  // Cancel and closing the window both give a result other than Accepted, so both return false.
  return form.exec() == QDialog::Accepted;
}
