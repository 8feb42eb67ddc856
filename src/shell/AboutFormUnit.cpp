/*
 * Builds the about dialog in code at fixed pixel positions: a picture on the left, a column of
 * labels and a disabled text box on the right, and an OK button that accepts the dialog. The
 * constructor lays out the controls, and FormCreate then fills in the texts that depend on the
 * running interface kind. The window title set during construction is therefore replaced before
 * the dialog is shown.
 */
#include "shell/AboutFormUnit.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "shell/GuiApplication.h"
#include "shell/InterfaceUnit.h"

namespace {

// Unlike the shared label builder, this leaves the text and size to the caller; FormCreate sizes
// every label once its text is final.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromUtf8(name));
  label->move(left, top);
  return label;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
  // Registers the image resources before the picture below loads from them; otherwise the pixmap
  // is empty.
  InitGuiResources();
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QStringLiteral("关于..."));
  QFont dialogFont = font();
  dialogFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun")});
  dialogFont.setPointSize(9);
  setFont(dialogFont);
  setFixedSize(413, 262);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(8, 12, 132, 238);
  Image1->setPixmap(QPixmap(QStringLiteral(":/images/about-picture.png")));

  lblAppTitle = MakeLabel(this, "lblAppTitle", 156, 20);
  QFont titleFont = lblAppTitle->font();
  titleFont.setBold(true);
  lblAppTitle->setFont(titleFont);
  lblVersion = MakeLabel(this, "lblVersion", 156, 48);
  lblCopyright = MakeLabel(this, "lblCopyright", 156, 72);
  lblCopyright->setText(QStringLiteral("版权所有 (C) 2008-2025"));
  lblCompany = MakeLabel(this, "lblCompany", 156, 96);
  lblCompany->setText(QStringLiteral("墨川软件工作室"));

  mmo = new QPlainTextEdit(this);
  mmo->setObjectName(QStringLiteral("mmo"));
  mmo->setGeometry(156, 124, 245, 86);
  mmo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmo->setEnabled(false);

  btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(326, 222, 75, 25);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

  FormCreate();
}

void TAboutForm::FormCreate() {
  const QString title = QString::fromUtf8(KindInfo(InterfaceKind).Title);
  setWindowTitle(QStringLiteral("关于 ") + title);
  lblAppTitle->setText(title);
  lblVersion->setText(QStringLiteral("版本 1.0.0.0"));
  // Sized only after the texts are set, so that each label fits its final text.
  for (QLabel* label : {lblAppTitle, lblVersion, lblCopyright, lblCompany}) label->adjustSize();
}

void ShowAboutBox() {
  TAboutForm form;
  form.exec();
}
