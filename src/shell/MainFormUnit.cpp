/*
 * Builds the operator's window by hand (icons, actions, menu, tool bar, message pane and status
 * bar), then starts the kind's listener from the constructor and stops it from the destructor. The
 * window is itself the listener's message pane, so the start and stop lines land in InfoMemo. Menu
 * commands dispatch through KindCommands, which looks up the current kind's driver each time a
 * command runs. Closing the window or changing options needs the administrator password.
 */
#include "shell/MainFormUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <functional>
#include <optional>
#include <system_error>

#include "config/ChangePasswordFormUnit.h"
#include "config/CheckPasswordFormUnit.h"
#include "doorlock/BaseDoorlockUnit.h"
#include "doorlock/DoorlockTestFormUnit.h"
#include "hand/BaseHandUnit.h"
#include "hand/HandTestFormUnit.h"
#include "member/BaseMemberUnit.h"
#include "member/MemberTestFormUnit.h"
#include "police/BasePoliceUnit.h"
#include "police/PoliceTestUnit.h"
#include "shell/AboutFormUnit.h"
#include "shell/GuiApplication.h"
#include "shell/InterfaceServerUnit.h"
#include "shell/InterfaceUnit.h"

namespace {

// The client area has a fixed size, and the status bar gets what the tool bar and memo leave: 442
// - 25 - 401 = 16 pixels.
constexpr int kClientWidth = 857;
constexpr int kClientHeight = 442;  // below the menu
constexpr int kToolBarHeight = 25;
constexpr int kMemoHeight = 401;

// The options and test commands of an interface kind; empty where the kind
// has no driver installed, and then the command does nothing.
struct TKindCommands {
  std::function<void()> ShowOptions;
  std::function<void()> Test;
};

// Built fresh on every command, so a driver installed after the window opened is picked up. A kind
// with no driver, or an unknown kind, yields two empty functions that callers test before calling.
TKindCommands KindCommands(int32_t kind) {
  switch (kind) {
    case kDoorlockKind:
      if (!Doorlock) return {};
      return {[] { Doorlock->ShowOptions(); }, [] { ShowDoorlockTestForm(); }};
    case kPoliceKind:
      if (!PoliceDriver) return {};
      return {[] { PoliceDriver->ShowOptions(); },
              [] {
                // A driver without a guest has nothing to show: no box then.
                if (std::optional<std::string> text = PoliceTestText())
                  ShowMessageBox(QApplication::activeWindow(), QMessageBox::NoIcon,
                                 QString::fromStdString(*text));
              }};
    case kMemberKind:
      if (!MemberDriver) return {};
      return {[] { MemberDriver->ShowOptions(); }, [] { ShowMemberTestForm(); }};
    case kHandKind:
      if (!HandDriver) return {};
      return {[] { HandDriver->ShowOptions(); }, [] { ShowHandTestForm(); }};
    default:
      return {};
  }
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  InitGuiResources();
  setObjectName(QStringLiteral("MainForm"));
  QFont windowFont = font();
  windowFont.setFamilies({QStringLiteral("MS Sans Serif")});
  windowFont.setPointSize(8);
  setFont(windowFont);

  ImageList = {
      QIcon(QStringLiteral(":/images/options.png")), QIcon(QStringLiteral(":/images/password.png")),
      QIcon(QStringLiteral(":/images/about.png")), QIcon(QStringLiteral(":/images/exit.png"))};

  ActionList = new QObject(this);
  ActionList->setObjectName(QStringLiteral("ActionList"));
  // An image of -1 leaves the action without an icon; otherwise it indexes ImageList, whose order
  // is fixed above. Actions are children of ActionList, so Qt deletes them with the window.
  auto makeAction = [this](const char* name, const char* caption, int image,
                           void (TMainForm::*handler)()) {
    auto* action = new QAction(QString::fromUtf8(caption), ActionList);
    action->setObjectName(QString::fromUtf8(name));
    if (image >= 0) action->setIcon(ImageList[image]);
    // The handler is a pointer to a private member, called on this window when the action
    // triggers.
    ConnectCommand(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  ExitAction = makeAction("ExitAction", "退出(&X)", 3, &TMainForm::ExitActionExecute);
  OptionAction = makeAction("OptionAction", "选项(&O)...", 0, &TMainForm::OptionActionExecute);
  ChangePasswordAction = makeAction("ChangePasswordAction", "更改管理员密码(&C)", 1,
                                    &TMainForm::ChangePasswordActionExecute);
  AboutAction = makeAction("AboutAction", "关于(&A)...", 2, &TMainForm::AboutActionExecute);
  TestAction = makeAction("TestAction", "测试(&T)", -1, &TMainForm::TestActionExecute);

  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  QMenu* fileMenu = MainMenu->addMenu(QStringLiteral("文件(&F)"));
  fileMenu->addAction(ExitAction);
  QMenu* toolsMenu = MainMenu->addMenu(QStringLiteral("工具(&T)"));
  toolsMenu->addAction(OptionAction);
  toolsMenu->addAction(TestAction);
  toolsMenu->addSeparator();
  toolsMenu->addAction(ChangePasswordAction);
  QMenu* helpMenu = MainMenu->addMenu(QStringLiteral("帮助(&H)"));
  helpMenu->addAction(AboutAction);
  setMenuBar(MainMenu);

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  ToolBar->setFixedHeight(kToolBarHeight);
  ToolBar->setIconSize(QSize(16, 16));
  // The tool bar shares the menu's action objects, so each command behaves the same from either
  // place; Test is on the menu only.
  ToolBar->addAction(OptionAction);
  ToolBar->addAction(ChangePasswordAction);
  ToolBar->addSeparator();
  ToolBar->addAction(AboutAction);
  ToolBar->addSeparator();
  ToolBar->addAction(ExitAction);
  addToolBar(Qt::TopToolBarArea, ToolBar);

  InfoMemo = new QPlainTextEdit(this);
  InfoMemo->setObjectName(QStringLiteral("InfoMemo"));
  InfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  InfoMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setCentralWidget(InfoMemo);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setFixedHeight(kClientHeight - kToolBarHeight - kMemoHeight);
  setStatusBar(StatusBar);

  // The height adds the menu bar's own hint to the fixed client height. The window is then centred
  // on the primary screen's available area when there is a screen.
  resize(kClientWidth, MainMenu->sizeHint().height() + kClientHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }

  // Runs last, so that InfoMemo exists before the listener writes its start line to the pane.
  FormCreate();
}

TMainForm::~TMainForm() {
  // Runs before QWidget deletes the children, so InfoMemo still takes the stop line.
  FormDestroy();
}

void TMainForm::FormCreate() {
  // Date-times are written and read as "yyyy-MM-dd hh:mm:ss" everywhere by
  // the platform layer, whatever the machine's regional settings, so there
  // are no process-wide formats to fix here.
  const QString title = QString::fromUtf8(KindInfo(InterfaceKind).Title);
  QGuiApplication::setApplicationDisplayName(title);
  setWindowTitle(title);
  StartListener();
}

void TMainForm::FormDestroy() {
  StopListener();
}

void TMainForm::StartListener() {
  // Created before trying to listen and kept even when listening fails, so the destructor still
  // writes the stop line.
  TCPServer = std::make_unique<TInterfaceServer>(*this);
  try {
    TCPServer->StartListener();
  } catch (const std::system_error& e) {
    // The window opens all the same; nothing is served until a restart.
    ShowErrorBox(QString::fromStdString(e.what()));
  }
}

void TMainForm::StopListener() {
  if (!TCPServer) return;
  TCPServer->StopListener();
  // Reset after stopping, so a second call does nothing.
  TCPServer.reset();
}

unsigned short TMainForm::ListenerPort() const {
  // Also 0 while the server exists but its listener failed to start.
  return TCPServer ? TCPServer->Port() : 0;
}

void TMainForm::AppendLine(const std::string& line) {
  InfoMemo->appendPlainText(QString::fromStdString(line));
}

bool TMainForm::FormCloseQuery() {
  return CheckAdminPassword(this);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A refused password ignores the event, so the window stays open and Closed is not emitted.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  event->accept();
  emit Closed();
}

void TMainForm::ExitActionExecute() {
  close();
}

void TMainForm::OptionActionExecute() {
  if (!CheckAdminPassword(this)) return;
  // Asks for the password first, then shows the kind's options; with no driver the password is
  // asked and nothing follows.
  if (auto showOptions = KindCommands(InterfaceKind).ShowOptions) showOptions();
}

void TMainForm::ChangePasswordActionExecute() {
  if (!CheckAdminPassword(this)) return;
  ShowChangePassword(this);
}

void TMainForm::TestActionExecute() {
  // Unlike the options, the test needs no password.
  if (auto test = KindCommands(InterfaceKind).Test) test();
}

void TMainForm::AboutActionExecute() {
  ShowAboutBox();
}
