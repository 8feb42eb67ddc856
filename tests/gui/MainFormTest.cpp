/*
 * Tests the main window of the door-lock interface: its title, log pane, menu and tool bar, the
 * TCP listener it starts on opening, the password prompt that guards closing, options and password
 * change, and the application-wide error box. The fixture loads options from a temporary
 * Option.ini, sets port 0 and a known administrator password, and installs these options and a log
 * file in the globals SysOption and LogFile before any window is built. Requests go over a real
 * loopback socket through Exchange. Prompts and boxes are answered by ModalAnswers timers running
 * inside their modal loops. Doorlock starts null, and a test sets it to an OptionsDoorlock when a
 * command must reach a driver.
 */
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QtTest/QTest>
#include <asio.hpp>
#include <stdexcept>

#include "config/ChangePasswordFormUnit.h"
#include "config/CheckPasswordFormUnit.h"
#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockTestFormUnit.h"
#include "gui/GuiTestSupport.h"
#include "shell/GuiApplication.h"
#include "shell/InterfaceUnit.h"
#include "shell/MainFormUnit.h"
#include "support/TestSupport.h"

using guitest::Find;
using guitest::ModalAnswers;
using guitest::Q;

namespace {

constexpr const char* kPassword = "Secret9";
// The reply the listener gives to a bare ReadCard request in these tests. Matching it shows that
// the listener is up and answering.
constexpr const char* kReadCardFailed =
    "<DoorResponse><RequestID></RequestID><ResultCode>500</ResultCode>"
    "<ResultMessage>读卡失败</ResultMessage><CardNo>0</CardNo></DoorResponse>";

// One request over TCP; the reply without its terminating zero byte.
std::string Exchange(unsigned short port, const std::string& request) {
  // Sends the request followed by a zero byte as terminator, then reads until a zero byte arrives.
  // read_until may read past it, so the reply is cut at the first zero. A refused connect throws,
  // which fails the test.
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(request + '\0'));
  std::string reply;
  asio::read_until(socket, asio::dynamic_buffer(reply), '\0');
  return reply.substr(0, reply.find('\0'));
}

// A driver that counts the options command and can fail it.
class OptionsDoorlock : public TBaseDoorlock {
 public:
  // Counts the call before throwing, so a failing call still counts.
  void ShowOptions() override {
    ++OptionsShown;
    if (!Failure.empty()) throw std::runtime_error(Failure);
  }
  int OptionsShown = 0;
  std::string Failure;
};

// Answers the next password prompt with the entry, or cancels it.
void AnswerPrompt(ModalAnswers& answers, std::optional<QString> entry, int* prompts = nullptr) {
  // Arms one answer for the next password prompt. With no entry it presses Escape; otherwise it
  // types the entry into edtPswd and presses Return. When given, prompts counts how many prompts
  // appeared, so a test can prove that none did.
  answers.On<TCheckPasswordForm>([entry, prompts](TCheckPasswordForm* prompt) {
    if (prompts) ++*prompts;
    if (!entry) return QTest::keyClick(prompt, Qt::Key_Escape);
    auto* edit = Find<QLineEdit>(prompt, "edtPswd");
    QTest::keyClicks(edit, *entry);
    QTest::keyClick(edit, Qt::Key_Return);
  });
}

class MainWindow : public testing::Test {
 protected:
  // Port 0 makes the listener bind any free port, which ListenerPort() reads back. All globals are
  // set before Open(), since the window reads them while it starts.
  void SetUp() override {
    options_.Load();
    options_.DoorlockPortNo = 0;  // any free port
    options_.SetPassword(kPassword);
    SysOption = &options_;
    LogFile = &log_;
    InterfaceKind = kDoorlockKind;
    Doorlock = nullptr;
  }
  void TearDown() override {
    Doorlock = nullptr;
    LogFile = nullptr;
    SysOption = nullptr;
  }

  std::unique_ptr<TMainForm> Open() {
    auto form = std::make_unique<TMainForm>();
    form->show();
    // Waits for the window to be exposed, so clicks on tool buttons land on a widget that is
    // shown.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  static QPlainTextEdit* Memo(TMainForm* form) { return Find<QPlainTextEdit>(form, "InfoMemo"); }
  static QAction* Action(TMainForm* form, const char* name) {
    auto* action = form->findChild<QAction*>(Q(name));
    if (!action) ADD_FAILURE() << "no action " << name;
    return action;
  }
  // Clicks the tool bar's widget for the action, the way a user would, instead of calling
  // trigger().
  static void ClickToolButton(TMainForm* form, const char* action) {
    auto* bar = Find<QToolBar>(form, "ToolBar");
    QTest::mouseClick(bar->widgetForAction(Action(form, action)), Qt::LeftButton);
  }

  // dir_ is declared first, so it is built before options_ and log_, which keep their files in it,
  // and destroyed after them.
  testsupport::TempDir dir_;
  TSysOption options_{dir_ / "Option.ini"};
  TLogFile log_{dir_ / "test.LOG"};
};

TEST_F(MainWindow, OpensWithTheKindsTitleAndStartLineAndServes) {
  auto form = Open();
  EXPECT_EQ(form->windowTitle(), Q("ZarvoKelmo门锁接口"));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), Q("ZarvoKelmo门锁接口"));
  EXPECT_EQ(Memo(form.get())->toPlainText(), Q("门锁接口监听服务器已经启动..."));
  EXPECT_EQ(Memo(form.get())->size(), QSize(857, 401));
  // A non-zero port shows the listener bound a real port even though the option asked for 0.
  ASSERT_NE(form->ListenerPort(), 0);
  EXPECT_EQ(Exchange(form->ListenerPort(), "<DoorRequest type=\"ReadCard\"/>"), kReadCardFailed);
}

TEST_F(MainWindow, CarriesTheCommandsInMenuAndToolBar) {
  auto form = Open();
  auto names = [](const QList<QAction*>& actions) {
    QStringList list;
    // Separators appear as "-" so the joined list also checks where they sit.
    for (QAction* a : actions) list << (a->isSeparator() ? Q("-") : a->objectName());
    return list.join(',');
  };
  EXPECT_EQ(names(Find<QToolBar>(form.get(), "ToolBar")->actions()),
            Q("OptionAction,ChangePasswordAction,-,AboutAction,-,ExitAction"));
  QStringList menus;
  for (QAction* menu : Find<QMenuBar>(form.get(), "MainMenu")->actions())
    menus << menu->text() + ':' + names(menu->menu()->actions());
  EXPECT_EQ(menus.join(' '), Q("文件(&F):ExitAction 工具(&T):OptionAction,TestAction,-,"
                               "ChangePasswordAction 帮助(&H):AboutAction"));
  const std::pair<const char*, const char*> captions[] = {
      {"ExitAction", "退出(&X)"},
      {"OptionAction", "选项(&O)..."},
      {"ChangePasswordAction", "更改管理员密码(&C)"},
      {"AboutAction", "关于(&A)..."},
      {"TestAction", "测试(&T)"}};
  for (auto [name, caption] : captions) EXPECT_EQ(Action(form.get(), name)->text(), Q(caption));
  EXPECT_TRUE(Action(form.get(), "TestAction")->icon().isNull());
  EXPECT_FALSE(Action(form.get(), "ExitAction")->icon().isNull());
}

TEST_F(MainWindow, ClosesOnlyWithTheAdministratorPassword) {
  auto form = Open();
  // Records every Closed emission; the count must stay 0 while the prompt is cancelled.
  QSignalSpy closed(form.get(), &TMainForm::Closed);
  const unsigned short port = form->ListenerPort();
  {
    ModalAnswers answers;
    AnswerPrompt(answers, std::nullopt);
    QTest::mouseClick(
        Find<QToolBar>(form.get(), "ToolBar")->widgetForAction(Action(form.get(), "ExitAction")),
        Qt::LeftButton);
  }
  {
    ModalAnswers answers;
    AnswerPrompt(answers, std::nullopt);
    EXPECT_FALSE(form->close());  // the window's own close button goes the same way
  }
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(closed.count(), 0);
  // After two refused closes the listener still answers.
  EXPECT_EQ(Exchange(port, "<DoorRequest type=\"ReadCard\"/>"), kReadCardFailed);

  {
    ModalAnswers answers;
    AnswerPrompt(answers, Q(kPassword));
    // close() returns true only after the right password has been entered.
    EXPECT_TRUE(form->close());
  }
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(closed.count(), 1);

  // Destroying the window stops the listener, with the stop line last.
  QString pane;
  QPlainTextEdit* memo = Memo(form.get());
  // The pane is captured on each change because the memo is destroyed with the form; the last
  // capture holds the line written while the listener stopped.
  QObject::connect(memo, &QPlainTextEdit::textChanged, [&] { pane = memo->toPlainText(); });
  form.reset();
  EXPECT_TRUE(pane.endsWith(Q("\n接口监听服务器已经停止。"))) << pane.toStdString();
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code error;
  // Given an error_code, connect does not throw. A refused connection sets error, which shows the
  // port no longer listens.
  socket.connect({asio::ip::make_address("127.0.0.1"), port}, error);
  EXPECT_TRUE(error);
}

TEST_F(MainWindow, PortInUseIsShownAndTheWindowOpensAllTheSame) {
  asio::io_context io;
  // The acceptor takes a free port and holds it, so a listener using the same number cannot bind.
  asio::ip::tcp::acceptor taken(io, {asio::ip::tcp::v4(), 0});
  options_.DoorlockPortNo = taken.local_endpoint().port();
  ModalAnswers answers;
  // Armed before Open(), because the box appears while the window is opening.
  auto box = answers.MessageBox();
  auto form = Open();
  ASSERT_TRUE(box->Shown);
  EXPECT_EQ(box->Icon, QMessageBox::Critical);
  EXPECT_EQ(box->Title, Q("ZarvoKelmo门锁接口"));
  EXPECT_FALSE(box->Text.isEmpty());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Memo(form.get())->toPlainText(), Q("门锁接口监听服务器已经启动..."));
  form.reset();  // closing without the prompt: the window is destroyed, not closed
}

TEST_F(MainWindow, OptionsNeedThePasswordAndReachTheDriver) {
  OptionsDoorlock driver;
  Doorlock = &driver;
  auto form = Open();
  {
    // A wrong entry keeps the prompt open; cancelling it shows no options.
    ModalAnswers answers;
    auto box = answers.MessageBox();
    // Return with a wrong entry raises the message box answered above, and the prompt is still
    // visible afterwards, so Escape is needed to cancel it.
    answers.On<TCheckPasswordForm>([&](TCheckPasswordForm* prompt) {
      auto* edit = Find<QLineEdit>(prompt, "edtPswd");
      QTest::keyClicks(edit, Q("wrong"));
      QTest::keyClick(edit, Qt::Key_Return);
      EXPECT_TRUE(prompt->isVisible());
      QTest::keyClick(prompt, Qt::Key_Escape);
    });
    ClickToolButton(form.get(), "OptionAction");
    EXPECT_TRUE(box->Shown);
  }
  // Cancelling the prompt kept the command from reaching the driver.
  EXPECT_EQ(driver.OptionsShown, 0);
  {
    ModalAnswers answers;
    AnswerPrompt(answers, Q(kPassword));
    ClickToolButton(form.get(), "OptionAction");
  }
  EXPECT_EQ(driver.OptionsShown, 1);
}

TEST_F(MainWindow, ErrorEscapingACommandIsShownAndTheWindowKeepsServing) {
  OptionsDoorlock driver;
  driver.Failure = "encoder settings unreadable";
  Doorlock = &driver;
  auto form = Open();
  ModalAnswers answers;
  AnswerPrompt(answers, Q(kPassword));
  // The prompt answer is armed first; the box comes only after the password is accepted, when
  // ShowOptions throws.
  auto box = answers.MessageBox();
  ClickToolButton(form.get(), "OptionAction");
  ASSERT_TRUE(box->Shown);
  EXPECT_EQ(box->Text, Q("encoder settings unreadable"));
  EXPECT_EQ(box->Title, Q("ZarvoKelmo门锁接口"));
  EXPECT_EQ(box->Icon, QMessageBox::Critical);
  EXPECT_TRUE(form->isVisible());
  // The listener keeps serving after the error box.
  EXPECT_EQ(Exchange(form->ListenerPort(), "<DoorRequest type=\"ReadCard\"/>"), kReadCardFailed);
}

TEST_F(MainWindow, TestCommandOpensTheTestDialogWithoutPassword) {
  OptionsDoorlock driver;
  Doorlock = &driver;
  auto form = Open();
  ModalAnswers answers;
  int prompts = 0;
  // Armed only to count prompts: the test dialog must open without one.
  AnswerPrompt(answers, std::nullopt, &prompts);
  QString caption;
  answers.On<TDoorlockTestForm>([&](TDoorlockTestForm* dialog) {
    caption = dialog->windowTitle();
    EXPECT_EQ(dialog->parent(), nullptr);
    dialog->reject();
  });
  Action(form.get(), "TestAction")->trigger();
  EXPECT_EQ(caption, Q("测试"));
  EXPECT_EQ(prompts, 0);
}

// With Doorlock null, neither command opens the test dialog; the password answer covers a prompt
// in case one appears.
TEST_F(MainWindow, WithoutDriverOptionsAndTestDoNothing) {
  auto form = Open();
  ModalAnswers answers;
  AnswerPrompt(answers, Q(kPassword));
  bool testDialogShown = false;
  answers.On<TDoorlockTestForm>([&](TDoorlockTestForm* dialog) {
    testDialogShown = true;
    dialog->reject();
  });
  Action(form.get(), "OptionAction")->trigger();
  Action(form.get(), "TestAction")->trigger();
  EXPECT_FALSE(testDialogShown);
}

TEST_F(MainWindow, ChangePasswordCommandAsksForTheCurrentOneFirst) {
  auto form = Open();
  ModalAnswers answers;
  AnswerPrompt(answers, Q(kPassword));
  answers.On<TChangePasswordForm>([&](TChangePasswordForm* dialog) {
    EXPECT_EQ(dialog->parent(), form.get());
    QTest::keyClicks(Find<QLineEdit>(dialog, "edtPswd"), Q("Other1"));
    QTest::keyClicks(Find<QLineEdit>(dialog, "edtConfirmPswd"), Q("Other1"));
    // Armed from inside the change dialog, just before OK, so the box that OK raises is closed;
    // the new password then matches in options_.
    answers.MessageBox();
    QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
  });
  ClickToolButton(form.get(), "ChangePasswordAction");
  EXPECT_TRUE(options_.PasswordMatches("Other1"));
}

// An error from any event handler ends in the same error box.
class ThrowingObject : public QObject {
 public:
  // Throws only for QEvent::User; every other event goes to QObject.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("handler failed");
    return QObject::event(event);
  }
};

TEST(GuiApplication, ErrorFromAnEventHandlerIsShownInTheErrorBox) {
  ThrowingObject object;
  ModalAnswers answers;
  auto box = answers.MessageBox();
  QEvent event(QEvent::User);
  // The exception does not escape sendEvent: it ends in the error box, and the send reports false.
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));
  ASSERT_TRUE(box->Shown);
  EXPECT_EQ(box->Text, Q("handler failed"));
  EXPECT_EQ(box->Icon, QMessageBox::Critical);
  // The title is whatever application display name is currently set.
  EXPECT_EQ(box->Title, QGuiApplication::applicationDisplayName());
}

}  // namespace
