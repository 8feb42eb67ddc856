/*
 * Tests for the police-interface message handler and for turning a guest record into the XML it
 * reports. A fake driver stands in for the police driver; the fixture loads options from a
 * temporary directory and installs them, the log and the driver in the globals SysOption, LogFile
 * and PoliceDriver before each test, clearing them afterwards. Each request goes to a fresh
 * handler writing to a fake connection, so tests inspect the bytes written and the log's entries.
 */
#include <gtest/gtest.h>

#include <regex>
#include <system_error>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "platform/CodePage.h"
#include "police/BasePoliceUnit.h"
#include "police/PoliceMessageHandlerUnit.h"
#include "police/PoliceTestUnit.h"
#include "shell/InterfaceUnit.h"
#include "support/FakeConnection.h"
#include "support/TestSupport.h"

namespace {

using testsupport::FakeConnection;

// GetGuest returns the guest or null depending on hasGuest, and counts calls so tests can check
// that each request asks exactly once.
struct FakePolice : TBasePolice {
  TPoliceGuest guest;
  bool hasGuest = true;
  int calls = 0;
  const TPoliceGuest* GetGuest() override {
    ++calls;
    return hasGuest ? &guest : nullptr;
  }
};

// IdCardTypeID and SalutationID are set to 99 on purpose: the expected XML shows 11 and 3, proving
// the first is fixed and the second is derived from GenderID.
TPoliceGuest FullGuest() {
  TPoliceGuest g;
  g.RoomNo = "0308";
  g.EnterTime = "2024-01-15 14:00:00";
  g.IdCardTypeID = 99;
  g.IdCardNo = "110101199001011234";
  g.Name = "张三";
  g.Nationality = "汉";
  g.GenderID = "2";
  g.SalutationID = 99;
  g.CountryCode = "CHN";
  g.ProvinceCode = "110000";
  g.Address = "北京市 1号";
  g.Birthday = "1990/1/1";
  return g;
}

// Elements appear in a fixed order with the text copied as given.
const std::string kFullGuestXml =
    "<Guest><RoomNo>0308</RoomNo><EnterTime>2024-01-15 14:00:00</EnterTime>"
    "<IdCardTypeID>11</IdCardTypeID><IdCardNo>110101199001011234</IdCardNo><Name>张三</Name>"
    "<Nationality>汉</Nationality><GenderID>2</GenderID><SalutationID>3</SalutationID>"
    "<CountryCode>CHN</CountryCode><ProvinceCode>110000</ProvinceCode><Address>北京市 1号</Address>"
    "<Birthday>1990/1/1</Birthday></Guest>";

struct PoliceHandler : ::testing::Test {
  testsupport::TempDir dir;
  TSysOption options{dir / "Option.ini"};
  TLogFile log{dir / "test.LOG"};
  FakePolice driver;
  FakeConnection connection;

  // Options are loaded before being installed, so the handler sees the values loaded from the
  // temporary directory.
  void SetUp() override {
    options.Load();
    SysOption = &options;
    LogFile = &log;
    PoliceDriver = &driver;
    driver.guest = FullGuest();
  }
  // Resetting the globals keeps later tests from reaching this fixture's objects after they are
  // destroyed.
  void TearDown() override {
    SysOption = nullptr;
    LogFile = nullptr;
    PoliceDriver = nullptr;
  }
  void Handle(const std::string& request) {
    // A new handler is built for each request with nullptr, so no state carries over between
    // calls.
    TPoliceMessageHandler(nullptr).HandleRequest(connection, request);
  }
  // The log's entries without their time stamps.
  std::vector<std::string> Log() { return testsupport::ReadLogEntries(log.FileName); }
};

}  // namespace

TEST(GuestToXml, FullGuestInOrderWithFixedCardTypeAndDerivedSalutation) {
  EXPECT_EQ(GuestToXml(FullGuest()), kFullGuestXml);
}

TEST(GuestToXml, EmptyFieldsStillGiveEveryElement) {
  TPoliceGuest g;
  g.GenderID = "1";
  EXPECT_EQ(GuestToXml(g),
            "<Guest><RoomNo></RoomNo><EnterTime></EnterTime><IdCardTypeID>11</IdCardTypeID>"
            "<IdCardNo></IdCardNo><Name></Name><Nationality></Nationality><GenderID>1</GenderID>"
            "<SalutationID>2</SalutationID><CountryCode></CountryCode><ProvinceCode></ProvinceCode>"
            "<Address></Address><Birthday></Birthday></Guest>");
}

TEST(GuestToXml, ValuesAreCopiedUnescapedAndUntrimmed) {
  TPoliceGuest g = FullGuest();
  g.Name = " A<B & C ";
  g.Address = "&amp;";
  const std::string xml = GuestToXml(g);
  EXPECT_NE(xml.find("<Name> A<B & C </Name>"), std::string::npos);
  EXPECT_NE(xml.find("<Address>&amp;</Address>"), std::string::npos);
}

// SalutationID is GenderID read as a whole number plus one; signs and leading zeros are accepted,
// and 2147483647 gives 2147483648, so the sum is not limited to a 32-bit int.
TEST(GuestToXml, SalutationIsGenderPlusOne) {
  struct Case {
    const char* gender;
    const char* salutation;
  } cases[] = {{"0", "1"},
               {"1", "2"},
               {"2", "3"},
               {"-1", "0"},
               {"+5", "6"},
               {"007", "8"},
               {"-2147483648", "-2147483647"},
               {"2147483647", "2147483648"}};
  for (const auto& c : cases) {
    TPoliceGuest g;
    g.GenderID = c.gender;
    EXPECT_NE(GuestToXml(g).find(std::string("<GenderID>") + c.gender +
                                 "</GenderID><SalutationID>" + c.salutation + "</SalutationID>"),
              std::string::npos)
        << c.gender;
  }
}

// Reading is strict: spaces, decimals, hex, lone or doubled signs and values outside the 32-bit
// signed range all throw, and an empty gender is an error rather than zero.
TEST(GuestToXml, GenderThatIsNoWholeNumberIsAnError) {
  for (const char* gender :
       {"", "male", "1x", "1.0", " 1", "1 ", "+", "-", "+-1", "2147483648", "-2147483649", "0x1"}) {
    TPoliceGuest g;
    g.GenderID = gender;
    EXPECT_THROW(GuestToXml(g), std::exception) << '"' << gender << '"';
  }
}

// A null driver, a driver with no guest, and a base driver that does not override GetGuest must
// all produce the empty document; the size check pins it at 33 bytes, so the terminating null is
// the 34th.
TEST_F(PoliceHandler, WithoutGuestTheReplyIsTheEmptyDocument) {
  const std::string empty = "<PoliceResponse></PoliceResponse>";
  ASSERT_EQ(empty.size(), 33u);
  // No driver, a driver without a guest, and a driver that replaces nothing.
  TBasePolice bare;
  driver.hasGuest = false;
  for (TBasePolice* installed :
       {static_cast<TBasePolice*>(nullptr), static_cast<TBasePolice*>(&driver), &bare}) {
    PoliceDriver = installed;
    connection.written.clear();
    Handle("<Request type=\"anything\"/>");
    // Each reply is followed by one null byte on the connection; the log entry omits it.
    EXPECT_EQ(connection.written, empty + '\0');
  }
  EXPECT_EQ(Log().back(), "返回结果: \r\n" + empty);
}

// The request text is never interpreted: valid, empty and non-XML requests all get the guest, and
// each one adds an entry for the received text and one for the reply.
TEST_F(PoliceHandler, AnyRequestGetsTheGuestAndTwoLogEntries) {
  for (const std::string& request :
       {std::string("<Request type=\"GetGuest\"/>"), std::string(), std::string("not xml")}) {
    connection.written.clear();
    Handle(request);
    EXPECT_EQ(connection.written, "<PoliceResponse>" + kFullGuestXml + "</PoliceResponse>" + '\0')
        << request;
  }
  EXPECT_EQ(driver.calls, 3);
  std::vector<std::string> entries = Log();
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0], "收到消息: \r\n<Request type=\"GetGuest\"/>");
  EXPECT_EQ(entries[1], "返回结果: \r\n<PoliceResponse>" + kFullGuestXml + "</PoliceResponse>");
  EXPECT_EQ(entries[2], "收到消息: \r\n");
  EXPECT_EQ(entries[4], "收到消息: \r\nnot xml");
}

// Conversion happens after the request is logged and before any write, so the exception leaves one
// log entry and nothing sent.
TEST_F(PoliceHandler, GuestThatCannotBeReportedEndsTheRequestBeforeAnyReplyOrLogEntry) {
  driver.guest.GenderID = "";
  EXPECT_THROW(Handle("<Request/>"), std::exception);
  EXPECT_TRUE(connection.written.empty());
  EXPECT_EQ(Log(), std::vector<std::string>{"收到消息: \r\n<Request/>"});
}

// A failing connection does not throw out of HandleRequest, and the reply is still logged.
TEST_F(PoliceHandler, WriteErrorIsDroppedSilently) {
  connection.fail = true;
  EXPECT_NO_THROW(Handle("<Request/>"));
  std::vector<std::string> entries = Log();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].rfind("返回结果: \r\n<PoliceResponse><Guest>", 0), 0u);
}

// PoliceTestText gives the bare Guest element without the PoliceResponse wrapper, or nullopt when
// there is no driver or no guest, and lets conversion errors propagate.
TEST_F(PoliceHandler, TestCommandTextIsTheGuestDocumentOnly) {
  EXPECT_EQ(PoliceTestText(), kFullGuestXml);
  driver.hasGuest = false;
  EXPECT_EQ(PoliceTestText(), std::nullopt);
  PoliceDriver = nullptr;
  EXPECT_EQ(PoliceTestText(), std::nullopt);
  PoliceDriver = &driver;
  driver.hasGuest = true;
  driver.guest.GenderID = "x";
  EXPECT_THROW(PoliceTestText(), std::exception);
  // The test command is no request: nothing is logged.
  EXPECT_TRUE(Log().empty());
}
