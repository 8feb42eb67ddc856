/*
 * Checks the About box. A modal answer is registered before ShowAboutBox; it reads the box's
 * caption, labels, picture size, memo, button and size, then clicks OK, so that the blocking call
 * returns and the values are compared afterwards. A second test builds the form directly and shows
 * that the caption and title follow the global InterfaceKind.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "gui/GuiTestSupport.h"
#include "shell/AboutFormUnit.h"
#include "shell/InterfaceUnit.h"

using guitest::Find;
using guitest::ModalAnswers;
using guitest::Q;

namespace {

TEST(AboutBox, ShowsTheKindsTitleVersionAndMakerAndClosesWithOK) {
  // The caption and title depend on this global, so it is set before the box is built.
  InterfaceKind = kDoorlockKind;
  ModalAnswers answers;
  QString caption, title, version, copyright, company, memo, button;
  QSize size, picture;
  bool memoEnabled = true;
  answers.On<TAboutForm>([&](TAboutForm* box) {
    caption = box->windowTitle();
    size = box->size();
    title = Find<QLabel>(box, "lblAppTitle")->text();
    version = Find<QLabel>(box, "lblVersion")->text();
    copyright = Find<QLabel>(box, "lblCopyright")->text();
    company = Find<QLabel>(box, "lblCompany")->text();
    auto* image = Find<QLabel>(box, "Image1");
    picture = image->pixmap().isNull() ? QSize() : image->pixmap().size();
    auto* mmo = Find<QPlainTextEdit>(box, "mmo");
    memo = mmo->toPlainText();
    memoEnabled = mmo->isEnabled();
    auto* ok = Find<QPushButton>(box, "btnOK");
    button = ok->text();
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  ShowAboutBox();  // returns once OK has closed it

  EXPECT_EQ(caption, Q("关于 ZarvoKelmo门锁接口"));
  EXPECT_EQ(title, Q("ZarvoKelmo门锁接口"));
  EXPECT_EQ(version, Q("版本 1.0.0.0"));
  EXPECT_FALSE(copyright.isEmpty());
  EXPECT_FALSE(company.isEmpty());
  EXPECT_EQ(picture, QSize(132, 238));
  EXPECT_TRUE(memo.isEmpty());
  EXPECT_FALSE(memoEnabled);
  EXPECT_EQ(button, Q("确定(&O)"));
  EXPECT_EQ(size, QSize(413, 262));
}

TEST(AboutBox, FollowsTheInterfaceKind) {
  InterfaceKind = kPoliceKind;
  TAboutForm box;
  EXPECT_EQ(box.windowTitle(), Q("关于 ZarvoKelmo公安接口"));
  EXPECT_EQ(Find<QLabel>(&box, "lblAppTitle")->text(), Q("ZarvoKelmo公安接口"));
  // Restored, so that later tests see the door-lock kind again.
  InterfaceKind = kDoorlockKind;
}

}  // namespace
