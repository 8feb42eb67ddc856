/*
 * Drives the door-lock option dialog with Qt Test against a temporary ini file. Open writes the
 * file, loads a TOption from it, points the global LockOption at it and only then shows a
 * TOptionForm, so the form starts from the file's values. Tests set the port and card-type combos
 * and the sector edit, then press OK or Cancel. They check the message box caught by ModalAnswers,
 * the keys written under DoorlockOption and the in-memory options. TearDown destroys the form
 * before LockOption is cleared.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "config/IniFile.h"
#include "doorlock/OptionFormUnit.h"
#include "doorlock/OptionUnit.h"
#include "gui/GuiTestSupport.h"
#include "support/TestSupport.h"

using guitest::Find;
using guitest::ModalAnswers;
using guitest::Q;

namespace {

class OptionDialog : public testing::Test {
 protected:
  // Must run before any widget accessor, because form_ stays null until here. Each call rewrites
  // the file and replaces both options_ and form_.
  void Open(const std::string& ini) {
    testsupport::WriteFile(iniPath_, ini);
    options_ = std::make_unique<TOption>(iniPath_);
    options_->Load();
    LockOption = options_.get();
    form_ = std::make_unique<TOptionForm>();
    form_->show();
  }
  // The form goes first, so it is gone before the global it was built against is cleared; options_
  // itself is freed later with the fixture.
  void TearDown() override {
    form_.reset();
    LockOption = nullptr;
  }

  // Widgets are found by object name, so renaming one in the form breaks these lookups.
  QComboBox* Port() { return Find<QComboBox>(form_.get(), "PortNameCmb"); }
  QComboBox* Type() { return Find<QComboBox>(form_.get(), "LockTypeNameCmb"); }
  QLineEdit* Sector() { return Find<QLineEdit>(form_.get(), "SectorNoEdit"); }

  // Presses OK; returns the message box it showed.
  std::shared_ptr<guitest::SeenBox> PressOK() {
    // The answers must be armed before the click, because the box is modal and opens and closes
    // inside mouseClick; the returned SeenBox records what it showed.
    ModalAnswers answers;
    auto box = answers.MessageBox();
    QTest::mouseClick(Find<QPushButton>(form_.get(), "OKBtn"), Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());  // OK ends the dialog whatever happened
    return box;
  }
  // Reads a fresh TIniFile from disk on each call, so it sees what OK wrote, not the form's state;
  // comparing with "" also proves the key was written.
  std::optional<std::string> Saved(const char* key) {
    return TIniFile(iniPath_).ReadValue("DoorlockOption", key);
  }

  testsupport::TempDir dir_;
  // Relies on dir_ being declared above, so the temp folder exists before this path is built from
  // it.
  std::filesystem::path iniPath_ = dir_ / "Option.ini";
  std::unique_ptr<TOption> options_;
  std::unique_ptr<TOptionForm> form_;
};

// With no DoorlockOption section the defaults are COM1, no card type (index -1, empty text) and
// sector 0.
TEST_F(OptionDialog, WithoutItsSectionSelectsCOM1NoCardTypeAndSector0) {
  Open("[SysOption]\r\nWriteLog=0\r\n");
  EXPECT_EQ(Port()->currentText(), Q("COM1"));
  EXPECT_EQ(Type()->currentIndex(), -1);
  EXPECT_EQ(Type()->currentText(), QString());
  EXPECT_EQ(Sector()->text(), Q("0"));

  // OK with no card type saves the empty type.
  auto box = PressOK();
  ASSERT_TRUE(box->Shown);
  EXPECT_EQ(box->Text, Q("请重新启动程序,以启用设置的参数！"));
  EXPECT_EQ(box->Title, Q("提示"));
  EXPECT_EQ(box->Icon, QMessageBox::Information);
  EXPECT_EQ(box->ButtonCount, 1);
  EXPECT_EQ(Saved("PortName"), "COM1");
  EXPECT_EQ(Saved("LockTypeName"), "");
  EXPECT_EQ(Saved("SectorNo"), "0");
  EXPECT_EQ(options_->LockTypeName(), "");
  // Saving leaves the other section's keys in the file.
  EXPECT_NE(testsupport::ReadFile(iniPath_).find("WriteLog=0"), std::string::npos);
}

// Section, key and value are matched without regard to letter case; the sector 0x1F is read as
// hex, giving 31, and is written back as the decimal "31".
TEST_F(OptionDialog, SelectsWithoutLetterCaseAndWritesTheListsSpelling) {
  Open("[doorlockoption]\r\nportname=com3\r\nLockTypeName=mf1\r\nSectorNo=0x1F\r\n");
  EXPECT_EQ(Port()->currentText(), Q("COM3"));
  EXPECT_EQ(Type()->currentText(), Q("MF1"));
  EXPECT_EQ(Sector()->text(), Q("31"));
  EXPECT_EQ(options_->GetPortNo(), 0);  // com3 has no number until OK writes COM3

  PressOK();
  EXPECT_EQ(Saved("PortName"), "COM3");
  EXPECT_EQ(Saved("LockTypeName"), "MF1");
  EXPECT_EQ(Saved("SectorNo"), "31");
  // Once COM3 is written in the list's spelling, the port number 3 is derived from it.
  EXPECT_EQ(options_->GetPortNo(), 3);
}

// An empty file is enough. After OK the new values are read straight from options_: COM6 gives
// port 6, T5557 gives lock type 0, and a negative sector is accepted.
TEST_F(OptionDialog, NewValuesAreInForceAtOnce) {
  Open("");
  Port()->setCurrentIndex(Port()->findText(Q("COM6")));
  Type()->setCurrentIndex(Type()->findText(Q("T5557")));
  Sector()->setText(Q("-2"));
  PressOK();
  EXPECT_EQ(options_->GetPortNo(), 6);
  EXPECT_EQ(options_->GetLockType(), 0);
  EXPECT_EQ(options_->SectorNo(), -2);
  EXPECT_EQ(Saved("SectorNo"), "-2");
}

// Each entry is refused: letters, empty, trailing junk, and 99999999999, which exceeds the 32-bit
// maximum 2147483647. The file must stay byte for byte as written.
TEST_F(OptionDialog, SectorThatIsNoIntegerIsShownAndNothingIsWritten) {
  for (const char* sector : {"abc", "", "12x", "99999999999"}) {
    SCOPED_TRACE(sector);
    const std::string ini =
        "[DoorlockOption]\r\nPortName=COM2\r\nLockTypeName=MF1\r\nSectorNo=4\r\n";
    Open(ini);
    Port()->setCurrentIndex(Port()->findText(Q("COM5")));
    Type()->setCurrentIndex(Type()->findText(Q("T5557")));
    Sector()->setText(Q(sector));
    auto box = PressOK();
    ASSERT_TRUE(box->Shown);
    EXPECT_EQ(box->Icon, QMessageBox::Critical);
    // The error text quotes the refused entry in single quotes.
    EXPECT_TRUE(box->Text.contains(QString("'%1'").arg(Q(sector)))) << box->Text.toStdString();
    EXPECT_EQ(testsupport::ReadFile(iniPath_), ini);
    // Port and card type were taken before the sector was refused.
    EXPECT_EQ(options_->PortName(), "COM5");
    EXPECT_EQ(options_->LockTypeName(), "T5557");
    EXPECT_EQ(options_->SectorNo(), 4);
  }
}

// Skips Open, so nothing is loaded and the options point at a path that cannot be written.
TEST_F(OptionDialog, FailedSaveIsShownAndTheDialogCloses) {
  const auto unwritable = testsupport::UnwritablePath(dir_, "Option.ini");
  options_ = std::make_unique<TOption>(unwritable);
  LockOption = options_.get();
  form_ = std::make_unique<TOptionForm>();
  form_->show();
  Port()->setCurrentIndex(Port()->findText(Q("COM4")));
  auto box = PressOK();
  ASSERT_TRUE(box->Shown);
  EXPECT_EQ(box->Icon, QMessageBox::Critical);
  // The error box names the path that failed, and the chosen port still stays in memory.
  EXPECT_TRUE(box->Text.contains(QString::fromStdString(unwritable.string())));
  EXPECT_EQ(options_->PortName(), "COM4");
}

// Cancel shows no box, keeps the in-memory port and leaves the file untouched.
TEST_F(OptionDialog, CancelChangesNothing) {
  const std::string ini = "[DoorlockOption]\r\nPortName=COM2\r\n";
  Open(ini);
  Port()->setCurrentIndex(Port()->findText(Q("COM7")));
  Sector()->setText(Q("9"));
  ModalAnswers answers;
  auto box = answers.MessageBox();
  QTest::mouseClick(Find<QPushButton>(form_.get(), "CancelBtn"), Qt::LeftButton);
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(box->Shown);
  EXPECT_EQ(options_->PortName(), "COM2");
  EXPECT_EQ(testsupport::ReadFile(iniPath_), ini);
}

TEST_F(OptionDialog, LooksAsLaidOut) {
  Open("");
  EXPECT_EQ(form_->windowTitle(), Q("Velmar门锁接口配置"));
  EXPECT_EQ(form_->size(), QSize(301, 216));
  // Equal minimum and maximum sizes mean the dialog cannot be resized.
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  QStringList ports;
  for (int i = 0; i < Port()->count(); ++i) ports << Port()->itemText(i);
  // The port list holds exactly seven entries, in this order.
  EXPECT_EQ(ports.join(','), Q("COM1,COM2,COM3,COM4,COM5,COM6,COM7"));
  EXPECT_EQ(Type()->itemText(0), Q("T5557"));
  EXPECT_EQ(Type()->itemText(1), Q("MF1"));
  EXPECT_FALSE(Port()->isEditable());
  EXPECT_FALSE(Type()->isEditable());
  EXPECT_EQ(Port()->geometry(), QRect(112, 23, 129, 21));
  EXPECT_EQ(Sector()->geometry(), QRect(112, 96, 129, 21));
  EXPECT_EQ(Find<QPushButton>(form_.get(), "OKBtn")->geometry(), QRect(58, 147, 73, 23));
  EXPECT_TRUE(Find<QPushButton>(form_.get(), "OKBtn")->isDefault());
  EXPECT_EQ(Find<QPushButton>(form_.get(), "CancelBtn")->text(), Q("取消"));
  EXPECT_EQ(Find<QLabel>(form_.get(), "Label1")->text(), Q("端    口："));
}

}  // namespace
