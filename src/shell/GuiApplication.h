#pragma once
// The windowed application object, and the few message-box helpers that
// every window of the program shares.
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>

#include "shell/InterfaceUnit.h"

class QWidget;

// The application object of a machine with a display. Run() creates the main
// window, serves it until it closes and destroys it. Also makes the lock
// driver's ShowOptions open the lock options dialog. argc must outlive the
// returned object (Qt keeps a reference to it).
std::unique_ptr<TApplication> CreateGuiApplication(int& argc, char** argv);

// The standard error box for an error that a command does not handle itself:
// the application's title as caption, the error's message as text.
void ShowErrorBox(const QString& message);

// Runs a command of a window. An error that escapes it is shown in the
// standard error box; the window that ran the command stays open and the
// event loop goes on serving. The one place where such errors end.
template <class Command>
void RunCommand(Command&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    ShowErrorBox(QString::fromStdString(e.what()));
  }
}

// Connects a command to a signal through RunCommand. Debian's Qt widget
// libraries are built without exception support, so an error must be caught
// before it would unwind through their frames: the commands are connected
// this way, and the application's notify below is the net for the rest.
template <class Sender, class Signal, class Command>
void ConnectCommand(Sender* sender, Signal signal, QObject* context, Command command) {
  QObject::connect(sender, signal, context, [command] { RunCommand(command); });
}

// The Qt application of the program: every event it delivers runs through
// RunCommand.
class TQtApplication : public QApplication {
 public:
  TQtApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The program's own message boxes: caption "提示", one OK button, the given
// icon; returns when the box has been dismissed.
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text);

// Registers the windows' pictures. A static library's resources are not
// registered on their own, so a window calls this before it loads one.
void InitGuiResources();
