/*
 * Unit tests for the platform layer: text conversion between UTF-8 and GBK with strict UTF-8
 * validation, date-times held as fractional day counts from 1899-12-30, and replacing a whole file
 * while keeping the old file's permissions. Only the atomic-file test touches the disk, inside a
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

using namespace platform;

// Chinese text must round-trip byte for byte, and a character with no counterpart on the other
// side becomes a single '?' rather than an error or a dropped byte.
TEST(CodePage, RoundTripsChineseAndMarksWhatGbkLacks) {
  const std::string text = "发卡成功，卡号为：12";
  std::string gbk = Utf8ToGbk(text);
  EXPECT_EQ(gbk.substr(0, 4), "\xB7\xA2\xBF\xA8");  // 发卡
  EXPECT_EQ(GbkToUtf8(gbk), text);
  // An emoji and a Hangul syllable are not in GBK.
  EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80" "b\xEA\xB0\x80" "c"), "a?b?c");
  // A lead byte followed by a space, or by the end of input, is an incomplete double-byte pair;
  // only that byte is replaced, so the text around it survives.
  EXPECT_EQ(GbkToUtf8("x\x81 y"), "x? y");
  EXPECT_EQ(GbkToUtf8("x\x81"), "x?");
}

// The rejected rows cover truncation, a non-continuation byte mid-sequence, overlong encodings,
// encoded surrogates, a stray continuation byte and code points past the Unicode maximum.
TEST(CodePage, StrictUtf8) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"ReadCard \xE8\xAF\xBB", true},
      {"\xF0\x9F\x98\x80", true},       // four bytes accepted
      {"\xE8\xAF", false},              // truncated
      {"\xE8" "A" "\xBB", false},       // missing continuation
      {"\xC0\xAF", false},              // overlong slash
      {"\xE0\x80\xAF", false},          // overlong, three bytes
      {"\xED\xA0\x80", false},          // surrogate
      {"\xBB", false},                  // lone continuation
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

// Day 0 is 1899-12-30, and 2024-01-15 lies 45306 days later; formatting and parsing must be exact
// inverses at whole-second precision.
TEST(DateTime, EpochAndKnownDays) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2024, 1, 15), 45306);
  DateTimeParts p{2008, 5, 6, 14, 3, 7, 0};
  TDateTime t = EncodeDateTime(p);
  EXPECT_EQ(DateTimeToStr(t), "2008-05-06 14:03:07");
  EXPECT_EQ(StrToDateTime("2008-05-06 14:03:07"), t);
}

// Parsing accepts one- or two-digit fields, optional seconds, and extra spaces around and between
// the parts, but needs dashes, a real calendar date, hours 0 to 23 and minutes 0 to 59.
TEST(DateTime, ParsesTheLenientFormsAndRejectsTheRest) {
  TDateTime expected = EncodeDateTime({2024, 1, 5, 9, 7, 0, 0});
  for (const char* text : {"2024-01-05 09:07:00", "2024-1-5 9:7", "2024-1-5 9:07:0",
                           "  2024-01-05  09:07  "}) {
    auto t = TryStrToDateTime(text);
    ASSERT_TRUE(t) << text;
    EXPECT_DOUBLE_EQ(*t, expected) << text;
  }
  EXPECT_EQ(TryStrToDateTime("2024-01-05"), EncodeDate(2024, 1, 5));
  // 2023-02-29 fails because 2023 is no leap year; an hour without minutes, undelimited digits and
  // trailing text also fail.
  for (const char* text : {"", "2024/01/05 09:07", "2024-13-01 00:00", "2023-02-29 00:00",
                           "2024-01-05 24:00", "2024-01-05 09:60", "2024-01-05 9", "20240105",
                           "2024-01-05 09:07:00 x", "abc"}) {
    EXPECT_FALSE(TryStrToDateTime(text)) << text;
  }
  EXPECT_THROW(StrToDateTime("abc"), std::invalid_argument);
}

TEST(DateTime, MovesByMinutesAndRoundsToTheMillisecond) {
  TDateTime t = EncodeDateTime({2024, 1, 15, 14, 0, 0, 0});
  EXPECT_EQ(DateTimeToStr(IncMinutes(t, -10)), "2024-01-15 13:50:00");
  EXPECT_EQ(DateTimeToStr(IncMinutes(t, 600)), "2024-01-16 00:00:00");
  // Minutes are added by scaling days to minutes (times 1440), adding and scaling back, so 14:00
  // plus 600 minutes lands on 00:00 of the next day.
  EXPECT_EQ(IncMinutes(t, 30), (t * 1440 + 30) / 1440);
  // 23:59:59.9996 rounds into the next day when shown.
  TDateTime late = EncodeDate(2024, 1, 15) + (86400 - 0.0004) / 86400;
  EXPECT_EQ(DateTimeToStr(late), "2024-01-16 00:00:00");
}

TEST(DateTime, LocalTimeRoundTrip) {
  auto now = std::chrono::system_clock::now();
  TDateTime t = FromTimePoint(now);
  auto back = ToTimePoint(t);
  EXPECT_LE(std::abs(std::chrono::duration_cast<std::chrono::milliseconds>(back - now).count()), 1);
}

TEST(AtomicFile, ReplacesAndKeepsModeAndFailsCleanly) {
  testsupport::TempDir dir;
  auto file = dir / "a.ini";
  ReplaceFileAtomically(file, "one");
  EXPECT_EQ(testsupport::ReadFile(file), "one");
  // Narrowing the mode before the second write shows that the replacement carries over the
  // existing file's permissions.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
  ReplaceFileAtomically(file, "two");
  EXPECT_EQ(testsupport::ReadFile(file), "two");
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  EXPECT_THROW(ReplaceFileAtomically(testsupport::UnwritablePath(dir, "b.ini"), "x"),
               std::system_error);
  // No temporary file is left behind.
  int count = 0;
  // Exactly two entries must remain, so neither a successful nor a failed replacement may leave
  // its temporary file behind.
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++count;
  EXPECT_EQ(count, 2);  // a.ini and the blocker
}
