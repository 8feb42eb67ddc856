/*
 * Tests TLogFile by writing entries into a fresh temporary folder and reading the file back byte
 * for byte. Each test first points the global SysOption at options loaded from that folder. The
 * tests cover the entry layout, the file name taken from a date, appending to a file left by an
 * earlier run, whole entries under concurrent writers, the WriteLog switch and quiet loss of
 * entries when the folder cannot be written.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "config/LogFileUnit.h"
#include "config/SysOptionUnit.h"
#include "platform/CodePage.h"
#include "support/TestSupport.h"

namespace {
struct LogFixture : ::testing::Test {
  testsupport::TempDir dir;
  TSysOption options{dir / "Option.ini"};
  void SetUp() override {
    options.Load();
    // WriteLine consults the global SysOption, so it must point at loaded options before any entry
    // is written; TearDown clears it so no test sees another's options.
    SysOption = &options;
  }
  void TearDown() override { SysOption = nullptr; }
};
}  // namespace

TEST_F(LogFixture, EntryFormatInGbkWithLineBreaksKept) {
  TLogFile log(dir / "20080506.LOG");
  log.WriteLine("完成一次操作");
  log.WriteLine("收到消息: \r\n<a/>");
  std::string text = testsupport::ReadFile(log.FileName);
  // Each entry is a 19-character stamp, a space and the text, ended by CR LF; the CR LF inside the
  // second message is written unchanged, so that entry spans two lines of the file.
  std::regex entry(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \xCD\xEA\xB3\xC9\xD2\xBB\xB4\xCE\xB2\xD9\xD7\xF7\r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \xCA\xD5\xB5\xBD\xCF\xFB\xCF\xA2: \r\n<a/>\r\n");
  EXPECT_TRUE(std::regex_match(text, entry)) << text;
}

TEST_F(LogFixture, FileNameIsTheStartDate) {
  // Only the date counts: 23:59:59 on 6 May 2008 still gives 20080506.LOG.
  auto name = TLogFile::FileNameFor(dir.path(), platform::EncodeDateTime({2008, 5, 6, 23, 59, 59, 0}));
  EXPECT_EQ(name, dir / "20080506.LOG");
}

TEST_F(LogFixture, AppendsToAnEarlierRunsFile) {
  testsupport::WriteFile(dir / "x.LOG", "earlier\r\n");
  TLogFile log(dir / "x.LOG");
  log.WriteLine("later");
  std::string text = testsupport::ReadFile(log.FileName);
  EXPECT_EQ(text.substr(0, 9), "earlier\r\n");
  EXPECT_EQ(text.substr(text.size() - 7), "later\r\n");
}

TEST_F(LogFixture, ConcurrentWritersGiveWholeEntries) {
  TLogFile log(dir / "c.LOG");
  const std::string a(5000, 'a'), b(5000, 'b');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Eight threads times fifty entries give 400 lines of 5000 characters; any interleaving
      // inside an entry would leave a body that is neither all a nor all b.
      for (int i = 0; i < 50; ++i) log.WriteLine(t % 2 ? a : b);
    });
  }
  for (auto& t : threads) t.join();
  std::string text = testsupport::ReadFile(log.FileName);
  size_t pos = 0, lines = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    // Skipping 20 characters drops the 19-character stamp and its space.
    std::string body = text.substr(pos + 20, end - pos - 20);
    EXPECT_TRUE(body == a || body == b);
    pos = end + 2;
    ++lines;
  }
  EXPECT_EQ(lines, 400u);
}

TEST_F(LogFixture, SwitchedOffCreatesNoFile) {
  // The switch is changed after Load and is honoured at write time, so no file appears.
  options.WriteLog = false;
  TLogFile log(dir / "off.LOG");
  log.WriteLine("x");
  EXPECT_FALSE(std::filesystem::exists(log.FileName));
}

TEST_F(LogFixture, UnwritableFolderDropsEntriesQuietly) {
  // Writing into an unwritable folder must neither throw nor stop a second log from working.
  TLogFile log(testsupport::UnwritablePath(dir, "x.LOG"));
  EXPECT_NO_THROW(log.WriteLine("lost"));
  TLogFile good(dir / "good.LOG");
  good.WriteLine("kept");
  EXPECT_NE(testsupport::ReadFile(good.FileName).find("kept"), std::string::npos);
}
