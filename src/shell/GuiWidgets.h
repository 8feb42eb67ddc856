#pragma once
// Small builders for the dialogs, which place their controls at fixed
// pixels and name them for the tests and tools that find them.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>

// A button that never takes Enter for itself: each dialog names its default.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect place);
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, QRect place);
// A label sized to its text at the given top-left corner.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top);
// The "MS Sans Serif" of 11 pixels that the test dialogs are laid out in.
void UseTestDialogFont(QWidget* dialog);

// Shows a dialog of type Form modally, without an owner, centred over the
// active window, and destroys it when it closes.
template <typename Form>
void ShowOverActiveWindow() {
  QWidget* over = QApplication::activeWindow();
  Form form;
  if (over) form.move(over->geometry().center() - form.rect().center());
  form.exec();
}
