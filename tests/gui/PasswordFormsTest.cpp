/*
 * Tests the admin password prompt, the change-password dialog and TrimEntry against a TSysOption
 * loaded from a temporary ini file. That file also holds PolicePortNo, which shows that saving
 * keeps other keys. CheckAdminPassword and ShowChangePassword work on the global SysOption, which
 * SetUp sets, one test swaps and TearDown clears. Dialogs are modal, so every answer is a
 * ModalAnswers handler registered before the call that opens the dialog and run while it is open.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "config/ChangePasswordFormUnit.h"
#include "config/CheckPasswordFormUnit.h"
#include "config/SysOptionUnit.h"
#include "gui/GuiTestSupport.h"
#include "support/TestSupport.h"

using guitest::Find;
using guitest::ModalAnswers;
using guitest::Q;

namespace {

constexpr const char* kPassword = "Secret9";

class PasswordDialogs : public testing::Test {
 protected:
  void SetUp() override {
    // The file has no password key, so the default password applies until a test calls
    // SetPassword.
    testsupport::WriteFile(iniPath_, "[SysOption]\r\nPolicePortNo=9100\r\n");
    options_ = std::make_unique<TSysOption>(iniPath_);
    options_->Load();
    SysOption = options_.get();
  }
  void TearDown() override { SysOption = nullptr; }

  // Answers the next prompt with the entry and Enter.
  bool Prompt(ModalAnswers& answers, const QString& entry) {
    // Registered before CheckAdminPassword runs, because the modal prompt is only reachable from
    // inside this handler.
    answers.On<TCheckPasswordForm>([entry](TCheckPasswordForm* prompt) {
      auto* edit = Find<QLineEdit>(prompt, "edtPswd");
      QTest::keyClicks(edit, entry);
      QTest::keyClick(edit, Qt::Key_Return);
    });
    return CheckAdminPassword();
  }

  testsupport::TempDir dir_;
  std::filesystem::path iniPath_ = dir_ / "Option.ini";
  std::unique_ptr<TSysOption> options_;
};

// Only tabs, line breaks, blanks and DEL at the ends are removed. Inner blanks and tabs stay, an
// all-blank entry becomes empty, and non-ASCII text is kept.
TEST(TrimEntry, RemovesBlanksAndControlCharactersAtBothEndsOnly) {
  struct Case {
    const char* entry;
    const char* trimmed;
  } cases[] = {
      {"  Secret9  ", "Secret9"},
      {"\t\r\nSecret9\x7f", "Secret9"},
      {"Sec ret\t9", "Sec ret\t9"},
      {" \t ", ""},
      {"", ""},
      {" 管理员 ", "管理员"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimEntry(Q(c.entry)), c.trimmed) << c.entry;
}

// Blanks around the entry are trimmed before it is compared, and the right password shows no box.
TEST_F(PasswordDialogs, PromptAcceptsTheRightPasswordTypedWithBlanksAround) {
  options_->SetPassword(kPassword);
  ModalAnswers answers;
  auto box = answers.MessageBox();
  EXPECT_TRUE(Prompt(answers, Q("   Secret9  ")));
  EXPECT_FALSE(box->Shown);
}

// With no password stored in the file, DefaultPassword is accepted.
TEST_F(PasswordDialogs, PromptAcceptsTheDefaultPasswordWhileTheFileNamesNone) {
  ModalAnswers answers;
  EXPECT_TRUE(Prompt(answers, QString::fromStdString(TSysOption::DefaultPassword())));
}

// The comparison keeps letter case and inner blanks, and an empty entry is refused. The box is
// armed inside the handler because the error opens from within the running prompt.
TEST_F(PasswordDialogs, WrongEntryShowsTheErrorAndKeepsThePromptOpenWithItsText) {
  options_->SetPassword(kPassword);
  for (const char* wrong : {"secret9", "SECRET9", "Secret 9", "Secret", ""}) {
    SCOPED_TRACE(wrong);
    ModalAnswers answers;
    std::shared_ptr<guitest::SeenBox> box;
    QString textAfterError;
    bool openAfterError = false;
    bool focusAfterError = false;
    answers.On<TCheckPasswordForm>([&](TCheckPasswordForm* prompt) {
      auto* edit = Find<QLineEdit>(prompt, "edtPswd");
      QTest::keyClicks(edit, Q(wrong));
      box = answers.MessageBox();
      QTest::mouseClick(Find<QPushButton>(prompt, "btnOK"), Qt::LeftButton);
      textAfterError = edit->text();
      openAfterError = prompt->isVisible();
      focusAfterError = prompt->focusWidget() == edit;
      // A second attempt, this time right, closes the prompt with OK.
      edit->clear();
      QTest::keyClicks(edit, Q(kPassword));
      QTest::mouseClick(Find<QPushButton>(prompt, "btnOK"), Qt::LeftButton);
    });
    // Returns true because the second, correct attempt ends the prompt with OK.
    EXPECT_TRUE(CheckAdminPassword());
    ASSERT_TRUE(box && box->Shown);
    EXPECT_EQ(box->Text, Q("密码错误 ！"));
    EXPECT_EQ(box->Title, Q("提示"));
    EXPECT_EQ(box->Icon, QMessageBox::Critical);
    EXPECT_EQ(box->ButtonCount, 1);
    EXPECT_TRUE(openAfterError);
    EXPECT_EQ(textAfterError, Q(wrong));
    EXPECT_TRUE(focusAfterError);
  }
}

// Both Escape and Cancel return false, even with the right password typed.
TEST_F(PasswordDialogs, EscapeOrCancelAnswerFalse) {
  options_->SetPassword(kPassword);
  for (bool byEscape : {true, false}) {
    ModalAnswers answers;
    answers.On<TCheckPasswordForm>([byEscape](TCheckPasswordForm* prompt) {
      QTest::keyClicks(Find<QLineEdit>(prompt, "edtPswd"), Q(kPassword));
      if (byEscape) {
        QTest::keyClick(prompt, Qt::Key_Escape);
      } else {
        QTest::mouseClick(Find<QPushButton>(prompt, "btnCancel"), Qt::LeftButton);
      }
    });
    EXPECT_FALSE(CheckAdminPassword()) << (byEscape ? "Esc" : "Cancel");
  }
}

TEST_F(PasswordDialogs, PromptLooksAsLaidOut) {
  TCheckPasswordForm prompt;
  EXPECT_EQ(prompt.windowTitle(), Q("请输入管理员密码"));
  EXPECT_EQ(prompt.size(), QSize(306, 140));
  EXPECT_EQ(prompt.minimumSize(), prompt.maximumSize());
  // Password echo mode hides the typed characters.
  EXPECT_EQ(Find<QLineEdit>(&prompt, "edtPswd")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Find<QPushButton>(&prompt, "btnOK")->text(), Q("确定"));
  EXPECT_TRUE(Find<QPushButton>(&prompt, "btnOK")->isDefault());
  EXPECT_EQ(Find<QPushButton>(&prompt, "btnCancel")->text(), Q("取消"));
  EXPECT_EQ(Find<QLabel>(&prompt, "Label1")->text(), Q("密码："));
  EXPECT_EQ(Find<QLabel>(&prompt, "Image1")->size(), QSize(32, 32));
}

// Fills the change dialog, presses OK, and records what followed.
struct ChangeAttempt {
  std::shared_ptr<guitest::SeenBox> box;
  std::shared_ptr<guitest::SeenBox> secondBox;
  bool openAfterOK = false;
  QString newTextAfter, confirmTextAfter;
};

// Enter in the confirm field triggers OK. If the dialog stays open, Escape closes it so
// ShowChangePassword returns. The handler writes into attempt by reference, which is valid because
// it runs during ShowChangePassword.
ChangeAttempt TryChange(const QString& newPassword, const QString& confirmation) {
  ChangeAttempt attempt;
  ModalAnswers answers;
  answers.On<TChangePasswordForm>([&](TChangePasswordForm* dialog) {
    auto* edit = Find<QLineEdit>(dialog, "edtPswd");
    auto* confirm = Find<QLineEdit>(dialog, "edtConfirmPswd");
    QTest::keyClicks(edit, newPassword);
    QTest::keyClicks(confirm, confirmation);
    attempt.box = answers.MessageBox();
    QTest::keyClick(confirm, Qt::Key_Return);
    attempt.openAfterOK = dialog->isVisible();
    attempt.newTextAfter = edit->text();
    attempt.confirmTextAfter = confirm->text();
    if (attempt.openAfterOK) {
      attempt.secondBox = answers.MessageBox();
      QTest::keyClick(dialog, Qt::Key_Escape);
    }
  });
  ShowChangePassword();
  return attempt;
}

// Entries differing only in letter case count as a mismatch. Both fields keep their text, and
// neither the password nor the file changes.
TEST_F(PasswordDialogs, DifferentEntriesChangeNothing) {
  const std::string before = testsupport::ReadFile(iniPath_);
  ChangeAttempt attempt = TryChange(Q("NewOne"), Q("newone"));
  ASSERT_TRUE(attempt.box->Shown);
  EXPECT_EQ(attempt.box->Text, Q("您两次输入的密码不一致，请重新输入！"));
  EXPECT_EQ(attempt.box->Title, Q("提示"));
  EXPECT_EQ(attempt.box->Icon, QMessageBox::Critical);
  EXPECT_TRUE(attempt.openAfterOK);
  EXPECT_EQ(attempt.newTextAfter, Q("NewOne"));
  EXPECT_EQ(attempt.confirmTextAfter, Q("newone"));
  EXPECT_FALSE(attempt.secondBox->Shown);  // Esc closes without a word
  EXPECT_TRUE(options_->PasswordMatches(TSysOption::DefaultPassword()));
  EXPECT_FALSE(options_->PasswordMatches("NewOne"));
  EXPECT_EQ(testsupport::ReadFile(iniPath_), before);
}

// Both entries are trimmed before they are compared and stored. The file holds an argon2id hash,
// never the plain text, and keeps PolicePortNo.
TEST_F(PasswordDialogs, ChangeIsInForceAtOnceAndAfterARestartStoredHashedOnly) {
  // Entries that differ only by blanks around them are the same password.
  ChangeAttempt attempt = TryChange(Q("  Neu-Pass 7 "), Q("Neu-Pass 7"));
  ASSERT_TRUE(attempt.box->Shown);
  EXPECT_EQ(attempt.box->Text, Q("管理员密码更改成功！"));
  EXPECT_EQ(attempt.box->Title, Q("提示"));
  EXPECT_EQ(attempt.box->Icon, QMessageBox::Information);
  EXPECT_EQ(attempt.box->ButtonCount, 1);
  EXPECT_FALSE(attempt.openAfterOK);

  EXPECT_TRUE(options_->PasswordMatches("Neu-Pass 7"));
  EXPECT_FALSE(options_->PasswordMatches(TSysOption::DefaultPassword()));

  TSysOption restarted(iniPath_);
  restarted.Load();
  EXPECT_TRUE(restarted.PasswordMatches("Neu-Pass 7"));
  EXPECT_FALSE(restarted.PasswordMatches(TSysOption::DefaultPassword()));
  const std::string file = testsupport::ReadFile(iniPath_);
  EXPECT_NE(file.find("$argon2id$"), std::string::npos);
  EXPECT_EQ(file.find("Neu-Pass"), std::string::npos);
  EXPECT_NE(file.find("PolicePortNo=9100"), std::string::npos);

  // The prompt takes the new password from now on.
  ModalAnswers answers;
  EXPECT_TRUE(Prompt(answers, Q("Neu-Pass 7")));
}

// A separate unwritable TSysOption replaces the global for this test only.
TEST_F(PasswordDialogs, FailedSaveIsShownAndTheDialogStaysOpen) {
  const auto unwritable = testsupport::UnwritablePath(dir_, "Option.ini");
  TSysOption options(unwritable);
  options.Load();
  SysOption = &options;
  ChangeAttempt attempt = TryChange(Q("Neu"), Q("Neu"));
  ASSERT_TRUE(attempt.box->Shown);
  // The error reads "Unable to write to " followed by the path, and the dialog stays open.
  EXPECT_EQ(attempt.box->Text, QString::fromStdString("Unable to write to " + unwritable.string()));
  EXPECT_EQ(attempt.box->Icon, QMessageBox::Critical);
  EXPECT_TRUE(attempt.openAfterOK);
  EXPECT_FALSE(attempt.secondBox->Shown);  // no success message
  // The new password applies in this process all the same.
  EXPECT_TRUE(options.PasswordMatches("Neu"));
  // The global is pointed back at the fixture's options before the local options goes out of
  // scope.
  SysOption = options_.get();
}

TEST_F(PasswordDialogs, ChangeDialogLooksAsLaidOut) {
  TChangePasswordForm dialog;
  EXPECT_EQ(dialog.windowTitle(), Q("更改管理员密码"));
  EXPECT_EQ(dialog.size(), QSize(346, 163));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(Find<QLineEdit>(&dialog, "edtPswd")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Find<QLineEdit>(&dialog, "edtConfirmPswd")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Find<QLabel>(&dialog, "Label1")->text(), Q("新密码："));
  EXPECT_EQ(Find<QLabel>(&dialog, "Label2")->text(), Q("新密码确认："));
  EXPECT_EQ(Find<QPushButton>(&dialog, "btnOK")->text(), Q("确定"));
  EXPECT_EQ(Find<QPushButton>(&dialog, "btnCancel")->text(), Q("取消"));
  // The change dialog's image is 48 by 48, not the prompt's 32.
  EXPECT_EQ(Find<QLabel>(&dialog, "Image1")->size(), QSize(48, 48));
}

}  // namespace
