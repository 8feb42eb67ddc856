// The main window run as the police, member-card and hand-card kinds.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest/QTest>
#include <asio.hpp>
#include <optional>

#include "config/CheckPasswordFormUnit.h"
#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "gui/GuiTestSupport.h"
#include "hand/BaseHandUnit.h"
#include "hand/HandTestFormUnit.h"
#include "member/BaseMemberUnit.h"
#include "member/MemberTestFormUnit.h"
#include "police/BasePoliceUnit.h"
#include "shell/AboutFormUnit.h"
#include "shell/InterfaceUnit.h"
#include "shell/MainFormUnit.h"
#include "support/TestSupport.h"

using guitest::Find;
using guitest::ModalAnswers;
using guitest::Q;

namespace {

// Set as the admin password in SetUp and typed where a test must get past the prompt.
constexpr const char* kPassword = "Secret9";

// One request over TCP; the reply without its terminating zero byte.
std::string Exchange(unsigned short port, const std::string& request) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(request + '\0'));
  std::string reply;
  asio::read_until(socket, asio::dynamic_buffer(reply), '\0');
  return reply.substr(0, reply.find('\0'));
}

// Counts ShowOptions calls instead of opening a driver's dialog. GetGuest returns null while Guest
// is unset, otherwise a pointer into Guest that stays valid until Guest is reset.
class FakePolice : public TBasePolice {
 public:
  void ShowOptions() override { ++OptionsShown; }
  const TPoliceGuest* GetGuest() override { return Guest ? &*Guest : nullptr; }
  int OptionsShown = 0;
  std::optional<TPoliceGuest> Guest;
};

// Same counting fake for the member-card kind.
class FakeMember : public TBaseMember {
 public:
  void ShowOptions() override { ++OptionsShown; }
  int OptionsShown = 0;
};

// Same counting fake for the hand-card kind.
class FakeHand : public TBaseHand {
 public:
  void ShowOptions() override { ++OptionsShown; }
  int OptionsShown = 0;
};

// Answers the next password prompt with the entry, or cancels it.
void AnswerPrompt(ModalAnswers& answers, std::optional<QString> entry, int* prompts = nullptr) {
  // With no entry the prompt is cancelled by Escape. Otherwise the entry is typed and Enter is
  // pressed. The optional counter lets a test prove that no prompt appeared.
  answers.On<TCheckPasswordForm>([entry, prompts](TCheckPasswordForm* prompt) {
    if (prompts) ++*prompts;
    if (!entry) return QTest::keyClick(prompt, Qt::Key_Escape);
    auto* edit = Find<QLineEdit>(prompt, "edtPswd");
    QTest::keyClicks(edit, *entry);
    QTest::keyClick(edit, Qt::Key_Return);
  });
}

// What a test command showed: which test dialog (and whether it had an
// owner), or which message box.
struct Shown {
  QString Dialog;
  bool Owned = false;
  QPointer<QDialog> Object;
  std::shared_ptr<guitest::SeenBox> Box;
};

void WatchTestCommand(ModalAnswers& answers, Shown& shown) {
  // Each dialog is rejected at once, so its modal run returns. The class name comes from the
  // meta-object, and having a parent counts as being owned.
  auto record = [&shown](QDialog* dialog) {
    shown.Dialog = dialog->metaObject()->className();
    shown.Owned = dialog->parent() != nullptr;
    shown.Object = dialog;
    dialog->reject();
  };
  answers.On<THandTestForm>(record);
  answers.On<TMemberTestForm>(record);
  // Any message box the command shows is caught here as well.
  shown.Box = answers.MessageBox();
}

class OtherKindsWindow : public testing::Test {
 protected:
  // The password is set in memory, and the globals point at fixture members that outlive every
  // form a test opens.
  void SetUp() override {
    options_.Load();
    options_.PolicePortNo = 0;  // any free port
    options_.MemberPortNo = 0;
    options_.HandPortNo = 0;
    options_.SetPassword(kPassword);
    SysOption = &options_;
    LogFile = &log_;
  }
  // Restores the door-lock kind and clears every driver and global, so the next test does not
  // inherit this one's drivers.
  void TearDown() override {
    InterfaceKind = kDoorlockKind;
    PoliceDriver = nullptr;
    MemberDriver = nullptr;
    HandDriver = nullptr;
    LogFile = nullptr;
    SysOption = nullptr;
  }

  std::unique_ptr<TMainForm> Open(int32_t kind) {
    // The kind must be set before the window is built, since the window takes its title and
    // listener from it.
    InterfaceKind = kind;
    auto form = std::make_unique<TMainForm>();
    form->show();
    // Waits until the window is really on screen before the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  static void Trigger(TMainForm* form, const char* name) {
    auto* action = form->findChild<QAction*>(Q(name));
    // The comma expression records a non-fatal failure and leaves the void function in one
    // statement.
    if (!action) return ADD_FAILURE() << "no action " << name, void();
    action->trigger();
  }
  void InstallAll() {
    // Installs every fake at once, so a wrong pick of driver would show.
    PoliceDriver = &police_;
    MemberDriver = &member_;
    HandDriver = &hand_;
  }

  testsupport::TempDir dir_;
  // Built from dir_, which is declared above and so exists first.
  TSysOption options_{dir_ / "Option.ini"};
  TLogFile log_{dir_ / "test.LOG"};
  FakePolice police_;
  FakeMember member_;
  FakeHand hand_;
};

TEST_F(OtherKindsWindow, OpensWithTheKindsTitleAndStartLineAndServesItsRequests) {
  struct Case {
    int32_t kind;
    const char* title;
    const char* startLine;
    const char* request;
    const char* reply;
  } cases[] = {
      {kPoliceKind, "ZarvoKelmo公安接口", "公安接口监听服务器已经启动...", "<anything/>",
       "<PoliceResponse></PoliceResponse>"},
      {kMemberKind, "ZarvoKelmo会员卡接口", "会员卡接口监听服务器已经启动...",
       "<R type=\"ReadMemberCard\"><a/><b>1</b></R>",
       "<DoorResponse><RequestID></RequestID><ResultCode>500</ResultCode>"
       "<ResultMessage>读卡失败</ResultMessage><CardNo></CardNo><ExpireDate></ExpireDate>"
       "<GuestName></GuestName><Score></Score><Password></Password></DoorResponse>"},
      {kHandKind, "ZarvoKelmo手牌接口", "手牌接口监听服务器已经启动...", "<R type=\"ReadHand\"/>",
       "<DoorResponse><RequestID></RequestID><ResultCode>500</ResultCode>"
       "<ResultMessage>读手牌卡失败</ResultMessage><HandNo></HandNo></DoorResponse>"},
  };
  // Each kind gets its own window. The memo holds only the start line, and the listener, bound to
  // any free port, answers the request with the kind's fixed reply.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto form = Open(c.kind);
    EXPECT_EQ(form->windowTitle(), Q(c.title));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), Q(c.title));
    EXPECT_EQ(Find<QPlainTextEdit>(form.get(), "InfoMemo")->toPlainText(), Q(c.startLine));
    // A zero port means no listener; the ASSERT stops the whole test rather than connecting to
    // port 0.
    ASSERT_NE(form->ListenerPort(), 0);
    EXPECT_EQ(Exchange(form->ListenerPort(), c.request), c.reply);
  }
}

TEST_F(OtherKindsWindow, AboutBoxCarriesTheKindsTitle) {
  struct Case {
    int32_t kind;
    const char* caption;
    const char* title;
  } cases[] = {{kPoliceKind, "关于 ZarvoKelmo公安接口", "ZarvoKelmo公安接口"},
               {kMemberKind, "关于 ZarvoKelmo会员卡接口", "ZarvoKelmo会员卡接口"},
               {kHandKind, "关于 ZarvoKelmo手牌接口", "ZarvoKelmo手牌接口"}};
  // Both the caption and the title label carry the kind's title.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto form = Open(c.kind);
    ModalAnswers answers;
    QString caption, title, version;
    answers.On<TAboutForm>([&](TAboutForm* box) {
      caption = box->windowTitle();
      title = Find<QLabel>(box, "lblAppTitle")->text();
      version = Find<QLabel>(box, "lblVersion")->text();
      box->accept();
    });
    Trigger(form.get(), "AboutAction");
    EXPECT_EQ(caption, Q(c.caption));
    EXPECT_EQ(title, Q(c.title));
    EXPECT_EQ(version, Q("版本 1.0.0.0"));
  }
}

// The name with <, & and > appears in the box unescaped. IdCardTypeID is always 11 here, and
// GenderID 1 yields SalutationID 2.
TEST_F(OtherKindsWindow, PoliceTestCommandShowsTheGuestDocumentWithoutPassword) {
  TPoliceGuest guest;
  guest.RoomNo = "0101";
  guest.EnterTime = "2024-05-06 14:03:07";
  guest.IdCardNo = "110101199001011234";
  guest.Name = "张三<&>";
  guest.Nationality = "汉";
  guest.GenderID = "1";
  guest.CountryCode = "CHN";
  guest.ProvinceCode = "11";
  guest.Address = "北京";
  guest.Birthday = "1990-01-01";
  police_.Guest = guest;
  PoliceDriver = &police_;
  auto form = Open(kPoliceKind);

  ModalAnswers answers;
  int prompts = 0;
  AnswerPrompt(answers, std::nullopt, &prompts);
  Shown shown;
  WatchTestCommand(answers, shown);
  Trigger(form.get(), "TestAction");

  ASSERT_TRUE(shown.Box->Shown);
  EXPECT_EQ(shown.Box->Text,
            Q("<Guest><RoomNo>0101</RoomNo><EnterTime>2024-05-06 14:03:07</EnterTime>"
              "<IdCardTypeID>11</IdCardTypeID><IdCardNo>110101199001011234</IdCardNo>"
              "<Name>张三<&></Name><Nationality>汉</Nationality><GenderID>1</GenderID>"
              "<SalutationID>2</SalutationID><CountryCode>CHN</CountryCode>"
              "<ProvinceCode>11</ProvinceCode><Address>北京</Address>"
              "<Birthday>1990-01-01</Birthday></Guest>"));
  EXPECT_EQ(shown.Box->Title, Q("提示"));
  EXPECT_EQ(shown.Box->Icon, QMessageBox::NoIcon);
  EXPECT_EQ(shown.Box->ButtonCount, 1);
  EXPECT_TRUE(shown.Dialog.isEmpty());
  // The police test command neither asks for the password nor opens a test dialog.
  EXPECT_EQ(prompts, 0);
}

// With no guest the command shows no box at all.
TEST_F(OtherKindsWindow, PoliceTestCommandWithoutGuestShowsNothing) {
  PoliceDriver = &police_;
  auto form = Open(kPoliceKind);
  ModalAnswers answers;
  Shown shown;
  WatchTestCommand(answers, shown);
  Trigger(form.get(), "TestAction");
  EXPECT_FALSE(shown.Box->Shown);
}

// A gender that is no number ends in a critical box titled with the kind's title and naming the
// value.
TEST_F(OtherKindsWindow, PoliceGuestWithBadGenderReachesTheErrorBox) {
  TPoliceGuest guest;
  guest.GenderID = "male";
  police_.Guest = guest;
  PoliceDriver = &police_;
  auto form = Open(kPoliceKind);
  ModalAnswers answers;
  auto box = answers.MessageBox();
  Trigger(form.get(), "TestAction");
  ASSERT_TRUE(box->Shown);
  EXPECT_EQ(box->Icon, QMessageBox::Critical);
  EXPECT_EQ(box->Title, Q("ZarvoKelmo公安接口"));
  EXPECT_TRUE(box->Text.contains(Q("male"))) << box->Text.toStdString();
  EXPECT_TRUE(form->isVisible());
  // The window stays usable. Once GenderID is 2, a fresh request yields SalutationID 3, so each
  // request reads the guest anew.
  police_.Guest->GenderID = "2";
  EXPECT_NE(Exchange(form->ListenerPort(), "<x/>").find("<SalutationID>3</SalutationID>"),
            std::string::npos);
}

TEST_F(OtherKindsWindow, TestCommandOpensTheKindsOwnDialogOwnerlessAndDestroysIt) {
  struct Case {
    int32_t kind;
    const char* dialog;
  } cases[] = {{kMemberKind, "TMemberTestForm"}, {kHandKind, "THandTestForm"}};
  InstallAll();  // the kind, not the drivers present, decides
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    // For each kind the test dialog opens ownerless, is destroyed once closed, and no password
    // prompt or box appears.
    auto form = Open(c.kind);
    ModalAnswers answers;
    int prompts = 0;
    AnswerPrompt(answers, std::nullopt, &prompts);
    Shown shown;
    WatchTestCommand(answers, shown);
    Trigger(form.get(), "TestAction");
    EXPECT_EQ(shown.Dialog, Q(c.dialog));
    EXPECT_FALSE(shown.Owned);
    EXPECT_TRUE(shown.Object.isNull());  // destroyed once closed
    EXPECT_FALSE(shown.Box->Shown);
    EXPECT_EQ(prompts, 0);
  }
}

TEST_F(OtherKindsWindow, WithoutTheKindsDriverTestAndOptionsDoNothing) {
  // Every other kind's driver is there, so a wrong pick would show.
  struct Case {
    int32_t kind;
    TBasePolice* police;
    TBaseMember* member;
    TBaseHand* hand;
  } cases[] = {{kPoliceKind, nullptr, &member_, &hand_},
               {kMemberKind, &police_, nullptr, &hand_},
               {kHandKind, &police_, &member_, nullptr}};
  // GenderID 0 gives the police fake a guest, so a wrongly picked police driver would show a box.
  TPoliceGuest guest;
  guest.GenderID = "0";
  police_.Guest = guest;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    PoliceDriver = c.police;
    MemberDriver = c.member;
    HandDriver = c.hand;
    auto form = Open(c.kind);
    ModalAnswers answers;
    Shown shown;
    WatchTestCommand(answers, shown);
    // The right password is ready, so only a missing driver keeps the options from opening.
    AnswerPrompt(answers, Q(kPassword));
    Trigger(form.get(), "TestAction");
    Trigger(form.get(), "OptionAction");
    EXPECT_TRUE(shown.Dialog.isEmpty()) << shown.Dialog.toStdString();
    EXPECT_FALSE(shown.Box->Shown);
  }
  // No driver's options were opened in any of the three cases.
  EXPECT_EQ(police_.OptionsShown + member_.OptionsShown + hand_.OptionsShown, 0);
}

TEST_F(OtherKindsWindow, OptionsReachTheKindsDriverOnlyAfterThePassword) {
  struct Case {
    int32_t kind;
    const int* shown;  // the counter of the kind's driver
  } cases[] = {{kPoliceKind, &police_.OptionsShown},
               {kMemberKind, &member_.OptionsShown},
               {kHandKind, &hand_.OptionsShown}};
  InstallAll();
  int expectedTotal = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto form = Open(c.kind);
    {
      ModalAnswers answers;
      AnswerPrompt(answers, std::nullopt);
      Trigger(form.get(), "OptionAction");
    }
    // A cancelled prompt never reaches the driver.
    EXPECT_EQ(*c.shown, 0);
    {
      ModalAnswers answers;
      AnswerPrompt(answers, Q(kPassword));
      Trigger(form.get(), "OptionAction");
    }
    EXPECT_EQ(*c.shown, 1);
    ++expectedTotal;
    // The running total proves that only this kind's driver was called.
    EXPECT_EQ(police_.OptionsShown + member_.OptionsShown + hand_.OptionsShown, expectedTotal);
  }
}

}  // namespace
