#pragma once
// The date-time of the whole system: a double of days since 30 December 1899
// 00:00 local time, the fraction being the time of day; 0 stands for no time.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using TDateTime = double;

struct DateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Days since 30 December 1899 of a civil date; no range check.
double EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(const DateTimeParts& parts);
// Rounded to the millisecond, a round-up carried into the next day.
DateTimeParts DecodeDateTime(TDateTime t);

// Local civil time of a moment, and back.
TDateTime FromTimePoint(std::chrono::system_clock::time_point tp);
std::chrono::system_clock::time_point ToTimePoint(TDateTime t);
TDateTime Now();
// Makes Now() answer from the given function (nullptr: the system clock
// again), so that tests can stand at any moment of the day.
void SetNowSource(TDateTime (*source)());

// The process-wide text form "yyyy-MM-dd hh:mm:ss" on the 24-hour clock,
// whatever the machine's locale.
std::string DateTimeToStr(TDateTime t);

// Reads "yyyy-M-d h:m[:s[.zzz]]" or a date alone, blanks around it ignored.
// Out-of-range fields (month 13, 25 o'clock, 30 February) do not convert.
std::optional<TDateTime> TryStrToDateTime(std::string_view text);
// As above, raising "'<text>' is not a valid date and time" on failure.
TDateTime StrToDateTime(std::string_view text);

// Moves t by m minutes as (t * 1440 + m) / 1440.
TDateTime IncMinutes(TDateTime t, int minutes);

}  // namespace platform
