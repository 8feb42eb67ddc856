/*
 * Converts between TDateTime, a count of days since 1899-12-30 with the time of day as the
 * fraction, and calendar parts, local clock time and text. Dates go through day counts from
 * 1970-01-01, shifted by kEpochOffset. Local time goes through localtime_r and mktime, so the
 * results follow the process's time zone. Now reads the system clock unless SetNowSource has
 * installed a function. Text is accepted only as year-month-day with an optional time.
 */
#include "platform/DateTime.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace platform {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Counting years from March puts February 29 at the end of a year, so the day-of-year formula
  // needs no leap-year case.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr long long kEpochOffset = -25569;
constexpr long long kMsPerDay = 86400000;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Reads 1 to maxDigits decimal digits.
bool ReadNumber(std::string_view s, size_t& pos, int maxDigits, int& value) {
  size_t start = pos;
  value = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' &&
         pos - start < static_cast<size_t>(maxDigits)) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
  }
  return pos > start;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

double EncodeDate(int year, int month, int day) {
  // Example: 1970-01-01 gives 0 - (-25569) = 25569, and 1899-12-30 gives 0.
  return static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
}

TDateTime EncodeDateTime(const DateTimeParts& p) {
  double days = EncodeDate(p.Year, p.Month, p.Day);
  double frac = ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second) / 86400.0 + p.Millisecond / 86400000.0;
  // Before the epoch the fraction still counts forward in the day.
  return days >= 0 ? days + frac : days - frac;
}

DateTimeParts DecodeDateTime(TDateTime t) {
  double whole = std::trunc(t);
  long long days = static_cast<long long>(whole);
  long long ms = std::llround(std::fabs(t - whole) * kMsPerDay);
  // Rounding can reach a full day. For example, 25569.9999999999 gives 86400000 ms, which becomes
  // day 25570 at 00:00:00.000.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += t >= 0 ? 1 : -1;
  }
  DateTimeParts p;
  CivilFromDays(days + kEpochOffset, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Millisecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime FromTimePoint(std::chrono::system_clock::time_point tp) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
  // This is floor division, so times before 1970 keep a non-negative millisecond part. Example: ms
  // -1 gives secs -1 and a millisecond part of -1 - (-1000) = 999.
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  DateTimeParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min,         tm.tm_sec,     static_cast<int>(ms - secs * 1000LL)};
  return EncodeDateTime(p);
}

std::chrono::system_clock::time_point ToTimePoint(TDateTime t) {
  DateTimeParts p = DecodeDateTime(t);
  std::tm tm{};
  tm.tm_year = p.Year - 1900;
  tm.tm_mon = p.Month - 1;
  tm.tm_mday = p.Day;
  tm.tm_hour = p.Hour;
  tm.tm_min = p.Minute;
  tm.tm_sec = p.Second;
  // A value of -1 lets mktime work out daylight saving itself. Milliseconds are added afterwards
  // because std::tm has no field for them.
  tm.tm_isdst = -1;
  std::time_t secs = mktime(&tm);
  return std::chrono::system_clock::from_time_t(secs) + std::chrono::milliseconds(p.Millisecond);
}

namespace {
// Null means the system clock. The pointer is atomic because SetNowSource and Now may run on
// different threads.
std::atomic<TDateTime (*)()> gNowSource{nullptr};
}

TDateTime Now() {
  if (auto source = gNowSource.load()) return source();
  return FromTimePoint(std::chrono::system_clock::now());
}

void SetNowSource(TDateTime (*source)()) { gNowSource.store(source); }

std::string DateTimeToStr(TDateTime t) {
  DateTimeParts p = DecodeDateTime(t);
  char buf[64];
  // Milliseconds are not written. Example: 25569.5 prints as 1970-01-01 12:00:00.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second);
  return buf;
}

std::optional<TDateTime> TryStrToDateTime(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  size_t end = s.size();
  while (end > pos && IsBlank(s[end - 1])) --end;
  // Leading and trailing spaces and tabs are skipped. Any other surrounding character makes the
  // parse fail.
  s = s.substr(0, end);

  DateTimeParts p;
  // At most four year digits are read, so "20245-01-01" fails: the fifth digit stands where the
  // '-' must be. Single-digit months and days are accepted.
  if (!ReadNumber(s, pos, 4, p.Year) || pos >= s.size() || s[pos++] != '-') return std::nullopt;
  if (!ReadNumber(s, pos, 2, p.Month) || pos >= s.size() || s[pos++] != '-') return std::nullopt;
  if (!ReadNumber(s, pos, 2, p.Day)) return std::nullopt;
  // The date is checked before any time part, with February 29 only in leap years.
  if (p.Year < 1 || p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > DaysInMonth(p.Year, p.Month))
    return std::nullopt;
  if (pos < s.size()) {
    if (!IsBlank(s[pos])) return std::nullopt;
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    if (!ReadNumber(s, pos, 2, p.Hour) || pos >= s.size() || s[pos++] != ':') return std::nullopt;
    if (!ReadNumber(s, pos, 2, p.Minute)) return std::nullopt;
    if (pos < s.size()) {
      if (s[pos++] != ':' || !ReadNumber(s, pos, 2, p.Second)) return std::nullopt;
      if (pos < s.size()) {
        // The digits after the dot are read as a plain number, so ".5" gives 5 ms and ".500" gives
        // 500 ms.
        if (s[pos++] != '.' || !ReadNumber(s, pos, 3, p.Millisecond)) return std::nullopt;
      }
    }
    // Trailing text or an hour, minute or second out of range fails. The millisecond needs no
    // check, since three digits never exceed 999.
    if (pos != s.size() || p.Hour > 23 || p.Minute > 59 || p.Second > 59) return std::nullopt;
  }
  return EncodeDateTime(p);
}

TDateTime StrToDateTime(std::string_view text) {
  if (auto t = TryStrToDateTime(text)) return *t;
  throw std::invalid_argument("'" + std::string(text) + "' is not a valid date and time");
}

// The value goes through minutes at 1440 per day. Example: 25569.0 plus 90 minutes gives (36819360
// + 90) / 1440 = 25569.0625.
TDateTime IncMinutes(TDateTime t, int minutes) { return (t * 1440 + minutes) / 1440; }

}  // namespace platform
