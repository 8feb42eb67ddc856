/*
 * Builds the lock options dialog in code, fills its controls from LockOption and, on OK, writes
 * the chosen port, card type and sector back into LockOption and saves them to the file. The
 * constructor lays out the controls, connects the two buttons and then calls FormCreate, so
 * LockOption must already exist when the dialog is made. OK always closes the dialog with accept,
 * even after an error has been shown.
 */
#include "doorlock/OptionFormUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <charconv>
#include <exception>
#include <optional>
#include <string>

#include "doorlock/OptionUnit.h"
#include "shell/GuiApplication.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setGeometry(place);
  return label;
}

QComboBox* MakeList(QWidget* parent, const char* name, const QStringList& items, QRect place) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromUtf8(name));
  list->setEditable(false);
  list->addItems(items);
  list->setGeometry(place);
  return list;
}

// A decimal integer with an optional sign, nothing around it.
std::optional<int32_t> ParseDecimal(const std::string& text) {
  // from_chars takes no leading plus, so one is stripped first; "+-3" is refused because after the
  // strip from_chars would read it as -3. "+12" gives 12, while "", "12a" and a value beyond int32
  // give nothing.
  std::string_view digits = text;
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  if (digits.empty() || (plus && digits.front() == '-')) return std::nullopt;
  int32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Selects the item equal to text without regard to letter case, or nothing.
void SelectItem(QComboBox* list, const std::string& text) {
  // findText gives -1 when no item matches, and index -1 leaves the list with no selection. The
  // default "IC" matches neither card item, so the list shows empty and a later OK stores the
  // empty text.
  list->setCurrentIndex(list->findText(QString::fromStdString(text), Qt::MatchFixedString));
}

}  // namespace

TOptionForm::TOptionForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OptionForm"));
  setWindowTitle(QStringLiteral("Velmar门锁接口配置"));
  setFixedSize(301, 216);

  Label1 = MakeLabel(this, "Label1", QStringLiteral("端    口："), QRect(44, 27, 48, 13));
  PortNameCmb = MakeList(this, "PortNameCmb",
                         {QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                          QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"),
                          QStringLiteral("COM7")},
                         QRect(112, 23, 129, 21));
  Label2 = MakeLabel(this, "Label2", QStringLiteral("卡类型："), QRect(44, 64, 48, 13));
  LockTypeNameCmb =
      MakeList(this, "LockTypeNameCmb", {QStringLiteral("T5557"), QStringLiteral("MF1")},
               QRect(112, 55, 129, 21));
  Label3 = MakeLabel(this, "Label3", QStringLiteral("扇区号："), QRect(47, 100, 54, 13));
  SectorNoEdit = new QLineEdit(QStringLiteral("0"), this);
  SectorNoEdit->setObjectName(QStringLiteral("SectorNoEdit"));
  SectorNoEdit->setGeometry(112, 96, 129, 21);

  OKBtn = new QPushButton(QStringLiteral("确定"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setGeometry(58, 147, 73, 23);
  OKBtn->setDefault(true);
  ConnectCommand(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });

  CancelBtn = new QPushButton(QStringLiteral("取消"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(162, 147, 73, 23);
  ConnectCommand(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

  // Runs last, because it writes into the controls created above.
  FormCreate();
}

void TOptionForm::FormCreate() {
  SelectItem(PortNameCmb, LockOption->PortName());
  SelectItem(LockTypeNameCmb, LockOption->LockTypeName());
  SectorNoEdit->setText(QString::number(LockOption->SectorNo()));
}

void TOptionForm::OKBtnClick() {
  // Pressing OK ends the dialog whatever happens below; an error is shown
  // first. Port and card type are taken before the sector is read, so they
  // stay in force even when the sector is refused.
  LockOption->SetPortName(PortNameCmb->currentText().toStdString());
  LockOption->SetLockTypeName(LockTypeNameCmb->currentText().toStdString());
  const std::string sectorText = SectorNoEdit->text().toStdString();
  const std::optional<int32_t> sector = ParseDecimal(sectorText);
  if (!sector) {
    ShowErrorBox(QStringLiteral("'%1' is not a valid integer value")
                     .arg(QString::fromStdString(sectorText)));
    // accept rather than reject, so a caller of exec sees the same result whether or not the
    // sector was refused.
    accept();
    return;
  }
  // The sector is held in memory before Save, so it stays in force even when writing the file
  // fails.
  LockOption->SetSectorNo(*sector);
  try {
    LockOption->Save();
  } catch (const std::exception& e) {
    ShowErrorBox(QString::fromStdString(e.what()));
    accept();
    return;
  }
  ShowMessageBox(this, QMessageBox::Information,
                 QStringLiteral("请重新启动程序,以启用设置的参数！"));
  accept();
}

void TOptionForm::CancelBtnClick() {
  reject();
}

// The dialog lives on the stack with no parent and is destroyed when exec returns.
void ShowOptionForm() {
  TOptionForm form;
  form.exec();
}
