#pragma once
// Helpers for driving the program's windows from Qt Test inside GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace guitest {

// What a message box showed.
struct SeenBox {
  bool Shown = false;
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  int ButtonCount = 0;
};

// Answers the modal windows that the code under test opens with exec(): the
// answers run from timers of the event loop that exec() spins. Answers that
// have not run when the object goes are dropped.
class ModalAnswers {
 public:
  ModalAnswers() = default;
  ModalAnswers(const ModalAnswers&) = delete;
  ModalAnswers& operator=(const ModalAnswers&) = delete;
  ~ModalAnswers();

  // Runs act once on the next active modal window of class W.
  template <class W>
  void On(std::function<void(W*)> act) {
    Arm([](QWidget* w) { return qobject_cast<W*>(w) != nullptr; },
        [act](QWidget* w) { act(qobject_cast<W*>(w)); });
  }
  // Records the next message box and presses its button.
  std::shared_ptr<SeenBox> MessageBox();

 private:
  void Arm(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act);
  std::vector<std::unique_ptr<QTimer>> timers_;
};

// The child of the given object name; a test failure when there is none.
template <class T>
T* Find(QWidget* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromUtf8(name));
  if (!child) ADD_FAILURE() << "no child named " << name;
  return child;
}

inline QString Q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// A database made from the project's schema, as the run command makes it.
void CreateClientDb(const std::filesystem::path& path);

}  // namespace guitest
