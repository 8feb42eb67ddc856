/*
 * A modal dialog that asks for the new administrator password twice, plus a helper that shows it.
 * Both entries go through TrimEntry before they are compared. When they match, the password is set
 * in SysOption and the option file is saved. The dialog closes only after a successful save.
 * Widgets sit at fixed positions, and the order in which they are created sets the tab order.
 */
#include "config/ChangePasswordFormUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <exception>

#include "config/CheckPasswordFormUnit.h"
#include "config/SysOptionUnit.h"
#include "shell/GuiApplication.h"

namespace {

// Builds a masked edit at x 168, 160 wide, at the given top.
QLineEdit* MakePasswordEdit(QWidget* parent, const char* name, int top) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromUtf8(name));
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  edit->setGeometry(168, top, 160, 21);
  return edit;
}

// Labels start at x 80 and are sized to their text; each top is 4 pixels below its edit's top
// (24/28 and 60/64), which lines up the text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->move(80, top);
  label->adjustSize();
  return label;
}

}  // namespace

TChangePasswordForm::TChangePasswordForm(QWidget* owner) : QDialog(owner) {
  InitGuiResources();
  setObjectName(QStringLiteral("ChangePasswordForm"));
  setWindowTitle(QStringLiteral("更改管理员密码"));
  QFont dialogFont = font();
  dialogFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun")});
  dialogFont.setPointSize(9);
  setFont(dialogFont);
  setFixedSize(346, 163);

  // Created in tab order.
  edtPswd = MakePasswordEdit(this, "edtPswd", 24);
  edtConfirmPswd = MakePasswordEdit(this, "edtConfirmPswd", 60);

  btnOK = new QPushButton(QIcon(QStringLiteral(":/images/ok.png")), QStringLiteral("确定"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(160, 116, 75, 25);
  btnOK->setDefault(true);
  ConnectCommand(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

  btnCancel =
      new QPushButton(QIcon(QStringLiteral(":/images/cancel.png")), QStringLiteral("取消"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(253, 116, 75, 25);
  // Cancel closes the dialog without touching SysOption.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  Label1 = MakeLabel(this, "Label1", QStringLiteral("新密码："), 28);
  Label2 = MakeLabel(this, "Label2", QStringLiteral("新密码确认："), 64);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(16, 20, 48, 48);
  Image1->setPixmap(QPixmap(QStringLiteral(":/images/key48.png")));

  edtPswd->setFocus();
}

void TChangePasswordForm::btnOKClick() {
  const std::string password = TrimEntry(edtPswd->text());
  // Entries are compared after trimming, so "abc " and "abc" count as the same password.
  if (password != TrimEntry(edtConfirmPswd->text())) {
    ShowMessageBox(this, QMessageBox::Critical,
                   QStringLiteral("您两次输入的密码不一致，请重新输入！"));
    return;
  }
  // SetPassword runs before Save, because Save writes whatever SysOption holds at that moment.
  SysOption->SetPassword(password);
  try {
    SysOption->Save();
  } catch (const std::exception& e) {
    // The new password is in force already; the dialog stays open so that
    // the operator sees the file was not written.
    ShowErrorBox(QString::fromStdString(e.what()));
    return;
  }
  ShowMessageBox(this, QMessageBox::Information, QStringLiteral("管理员密码更改成功！"));
  // Accepted only after the success message has been dismissed.
  accept();
}

// The form lives on the stack, so it is destroyed as soon as exec returns.
void ShowChangePassword(QWidget* owner) {
  TChangePasswordForm form(owner);
  form.exec();
}
