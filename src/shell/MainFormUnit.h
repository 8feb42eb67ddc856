#pragma once
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <memory>
#include <string>

#include "shell/MessagePaneUnit.h"

class QAction;
class QCloseEvent;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class TInterfaceServer;

// The operator's window: the message pane with the listener's start and stop
// lines, and the commands. Creating it starts the listener of the current
// interface kind; destroying it stops the listener. It closes only after the
// administrator password has been entered.
class TMainForm : public QMainWindow, public TMessagePane {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // The pane: only the main thread writes it.
  void AppendLine(const std::string& line) override;
  // The port the listener took (0 when it could not listen).
  unsigned short ListenerPort() const;

 signals:
  // The close check passed and the window has closed.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  bool FormCloseQuery();
  void StartListener();
  void StopListener();

  void ExitActionExecute();
  void OptionActionExecute();
  void ChangePasswordActionExecute();
  void TestActionExecute();
  void AboutActionExecute();

  QToolBar* ToolBar;
  QPlainTextEdit* InfoMemo;
  QStatusBar* StatusBar;
  QMenuBar* MainMenu;
  QList<QIcon> ImageList;  // 0 options, 1 change password, 2 about, 3 exit
  QObject* ActionList;
  QAction* ExitAction;
  QAction* OptionAction;
  QAction* ChangePasswordAction;
  QAction* AboutAction;
  QAction* TestAction;

  std::unique_ptr<TInterfaceServer> TCPServer;
};
