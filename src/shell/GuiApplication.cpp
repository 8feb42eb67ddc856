/*
 * Sets up the Qt side of the program: a one-time image registration, an application object that
 * sends every event delivery through RunCommand, the two message boxes, and the windowed
 * TApplication. Its Run shows the main window and serves events until that window reports Closed.
 */
#include "shell/GuiApplication.h"

#include <QIcon>
#include <QPushButton>

#include "doorlock/OptionFormUnit.h"
#include "doorlock/OptionUnit.h"
#include "shell/MainFormUnit.h"

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void RegisterImages() {
  Q_INIT_RESOURCE(Images);
}

void InitGuiResources() {
  // A function-local static is initialised only once, even across threads, so repeated calls from
  // each window register the images a single time.
  static const bool registered = (RegisterImages(), true);
  (void)registered;
}

TQtApplication::TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TQtApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  // handled stays false when the delivery raises, so the event then counts as not handled.
  RunCommand([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
  box.exec();
}

void ShowErrorBox(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message,
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

namespace {

class TGuiApplication : public TApplication {
 public:
  TGuiApplication(int& argc, char** argv) : app_(argc, argv) {
    InitGuiResources();
    app_.setWindowIcon(QIcon(QStringLiteral(":/images/lock32.png")));
    // The main window ends the loop itself, after its close check; closing
    // the last dialog must never end it.
    app_.setQuitOnLastWindowClosed(false);
    ShowOptionFormHook = &ShowOptionForm;
  }

  void Run() override {
    TMainForm form;
    // Connected before exec because, with quit on last window closed turned off, this signal is
    // what ends the loop.
    QObject::connect(&form, &TMainForm::Closed, &app_, &QCoreApplication::quit);
    form.show();
    app_.exec();
  }

 private:
  TQtApplication app_;
};

}  // namespace

std::unique_ptr<TApplication> CreateGuiApplication(int& argc, char** argv) {
  return std::make_unique<TGuiApplication>(argc, argv);
}
