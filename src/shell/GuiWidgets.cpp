/*
 * Builds named controls at fixed places for the dialogs; each control is parented to the given
 * widget, which then owns and destroys it.
 */
#include "shell/GuiWidgets.h"

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect place) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(place);
  // Otherwise the focused button of a dialog would take Enter as its default.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text, QRect place) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromUtf8(name));
  edit->setGeometry(place);
  return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

void UseTestDialogFont(QWidget* dialog) {
  QFont font = dialog->font();
  font.setFamilies({QStringLiteral("MS Sans Serif")});
  // A pixel size rather than a point size, so the text keeps the fixed layout's proportions
  // whatever the screen's resolution.
  font.setPixelSize(11);
  dialog->setFont(font);
}
