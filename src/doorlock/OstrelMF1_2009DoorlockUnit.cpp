#include "doorlock/OstrelMF1_2009DoorlockUnit.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "config/IniFile.h"
#include "config/LogFileUnit.h"
#include "doorlock/OptionUnit.h"
#include "platform/CodePage.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"

namespace {

using WriteGuestCardFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t);
using ReadCardInfoFn = const char* (*)(int32_t, int32_t, uint8_t);
using ClearCardInfoFn = int32_t (*)(int32_t, int32_t, uint8_t);

// Constant arguments 4, 5 and 9 of WriteGuestCard, as the vendor's
// integration requires.
constexpr int32_t kReserved4 = 0;
constexpr int32_t kReserved5 = 0;
constexpr int32_t kReserved9 = 255;

template <typename Int>
Int StrToInteger(const std::string& text) {
  Int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  }
  return value;
}

TOption& Options() {
  if (!LockOption) throw std::logic_error("The lock options are not loaded");
  return *LockOption;
}

// The encoder's view of the lock options, read afresh for every operation so
// that a change made in the options dialog applies to the next card.
struct TEncoderSettings {
  int32_t Port;
  int32_t Type;
  uint8_t Sector;
};

TEncoderSettings Settings() {
  TOption& option = Options();
  return {option.GetPortNo(), option.GetLockType(),
          static_cast<uint8_t>(static_cast<uint32_t>(option.SectorNo()) & 0xFF)};
}

// A site may name its own vendor library; a relative name is taken from the
// executable's folder, where code lives (never the data folder).
std::filesystem::path LibraryFile() {
  const std::string configured =
      TIniFile(Options().FileName).ReadString("DoorlockOption", "EncoderLibrary", "");
  std::filesystem::path file =
      configured.empty() ? std::filesystem::path(TOstrelMF1_2009Doorlock::DefaultLibraryName)
                         : std::filesystem::path(configured);
  return file.is_absolute() ? file : platform::ExecutableDir() / file;
}

// "mmddhh" of a date and an hour: the first six digits of a card number.
// Made for every card, so written by hand where snprintf is not needed.
std::string MonthDayHour(platform::TDateTime date, platform::TDateTime time) {
  const platform::DateTimeParts d = platform::DecodeDateTime(date);
  const platform::DateTimeParts t = platform::DecodeDateTime(time);
  const int fields[] = {d.Month, d.Day, t.Hour};
  std::string text;
  for (int v : fields) {
    if (v < 0 || v > 99) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d%02d%02d", d.Month, d.Day, t.Hour);
      return buf;
    }
    text += static_cast<char>('0' + v / 10);
    text += static_cast<char>('0' + v % 10);
  }
  return text;
}

bool IsFailureAnswer(const std::string& text) {
  return text == "-1" || text == "-2" || text == "0" || text == "1";
}

}  // namespace

struct TOstrelMF1_2009Doorlock::TEncoder {
  explicit TEncoder(const std::filesystem::path& file) : Library(file) {}

  template <typename Function>
  Function Bind(Function& slot, const char* name) {
    if (!slot) slot = Library.Entry<Function>(name);
    return slot;
  }

  platform::DynamicLibrary Library;
  WriteGuestCardFn WriteGuestCard = nullptr;
  ReadCardInfoFn ReadCardInfo = nullptr;
  ClearCardInfoFn ClearCardInfo = nullptr;
};

TOstrelMF1_2009Doorlock::TOstrelMF1_2009Doorlock() = default;
TOstrelMF1_2009Doorlock::~TOstrelMF1_2009Doorlock() = default;

TOstrelMF1_2009Doorlock::TEncoder& TOstrelMF1_2009Doorlock::Encoder() {
  // A library that failed to load is tried again at the next operation, so a
  // site can put the file in place without restarting.
  if (!Encoder_) Encoder_ = std::make_unique<TEncoder>(LibraryFile());
  return *Encoder_;
}

void TOstrelMF1_2009Doorlock::ShowOptions() {
  if (ShowOptionFormHook) ShowOptionFormHook();
}

bool TOstrelMF1_2009Doorlock::OpenPort() {
  std::lock_guard lock(DriverLock);
  return true;
}

void TOstrelMF1_2009Doorlock::Beep() {
  std::lock_guard lock(DriverLock);
}

bool TOstrelMF1_2009Doorlock::ClosePort() {
  std::lock_guard lock(DriverLock);
  return true;
}

bool TOstrelMF1_2009Doorlock::IssueCard(
    const std::string& RegisterId, const std::string& RoomBuildingCode,
    const std::string& RoomFloorCode, const std::string& RoomNo, const std::string& GuestName,
    platform::TDateTime CheckInDate, platform::TDateTime CheckInTime,
    platform::TDateTime CheckOutDate, platform::TDateTime CheckOutTime, bool IsCopy,
    int64_t& CardNo) {
  (void)RegisterId, (void)GuestName;  // the encoder has no place for them
  std::lock_guard lock(DriverLock);
  try {
    const int32_t newCard = IsCopy ? 0 : 1;
    const int32_t checkInDay = DayNumber(CheckInDate);
    const int32_t checkInSecond = SecondNumber(CheckInTime);
    const int32_t checkOutDay = DayNumber(CheckOutDate);
    const int32_t checkOutSecond = SecondNumber(CheckOutTime);
    const int32_t room = StrToInteger<int32_t>(RoomNo);
    const int32_t floor = StrToInteger<int32_t>(RoomFloorCode);
    const int32_t building = StrToInteger<int32_t>(RoomBuildingCode);

    const TEncoderSettings s = Settings();
    TEncoder& encoder = Encoder();
    const int32_t result = encoder.Bind(encoder.WriteGuestCard, "WriteGuestCard")(
        s.Port, s.Type, newCard, kReserved4, kReserved5, building, floor, room, kReserved9,
        checkInDay, checkInSecond, checkOutDay, checkOutSecond, s.Sector);
    if (result != 1) {
      WriteLogLine("发卡失败" + std::to_string(result));
      return false;
    }

    Beep();
    // The number keeps the codes as the PMS sent them, leading zeros
    // included. Long codes may make it overflow 64 bits after the card is
    // written; the issue is then reported as failed.
    const int64_t number =
        CardNumber(CheckOutDate, CheckOutTime, RoomBuildingCode, RoomFloorCode, RoomNo);
    CardNo = number;
    WriteLogLine("发卡成功,卡号为: CardNo = " + std::to_string(number));
    return true;
  } catch (const std::exception& e) {
    WriteLogLine(e.what());
    return false;
  }
}

bool TOstrelMF1_2009Doorlock::ReadCard(int64_t& CardNo) {
  std::lock_guard lock(DriverLock);
  try {
    const TEncoderSettings s = Settings();
    TEncoder& encoder = Encoder();
    const char* answer =
        encoder.Bind(encoder.ReadCardInfo, "ReadCardInfo")(s.Port, s.Type, s.Sector);
    // The library owns the text: copy it before anything else may call it.
    const std::string text = platform::GbkToUtf8(answer ? answer : "");
    WriteLogLine(text);
    const std::vector<std::string> items = Split(text, ',');
    if (IsFailureAnswer(text)) {
      WriteLogLine("读卡失败" + text);
      return false;
    }

    Beep();
    if (items.size() < 8) throw std::out_of_range("List index out of bounds (7)");
    const platform::TDateTime checkOut = platform::StrToDateTime(items[7]);
    const int64_t number = CardNumber(checkOut, checkOut, items[2], items[3], items[4]);
    CardNo = number;
    WriteLogLine("读卡成功,卡号为: CardNo = " + std::to_string(number));
    return true;
  } catch (const std::exception& e) {
    WriteLogLine(e.what());
    return false;
  }
}

bool TOstrelMF1_2009Doorlock::EraseCard() {
  std::lock_guard lock(DriverLock);
  const TEncoderSettings s = Settings();
  ClearCardInfoFn clear;
  try {
    TEncoder& encoder = Encoder();
    clear = encoder.Bind(encoder.ClearCardInfo, "ClearCardInfo");
  } catch (const platform::DynamicLibraryError& e) {
    // Without its library the encoder cannot erase: a failure, not an error.
    WriteLogLine(e.what());
    return false;
  }
  const int32_t result = clear(s.Port, s.Type, s.Sector);
  if (result != 1) {
    WriteLogLine("注销失败" + std::to_string(result));
    return false;
  }
  Beep();
  WriteLogLine("注销成功");
  return true;
}

int64_t TOstrelMF1_2009Doorlock::CardNumber(platform::TDateTime date, platform::TDateTime time,
                                            std::string_view building, std::string_view floor,
                                            std::string_view room) {
  std::string text = MonthDayHour(date, time);
  text += building;
  text += floor;
  text += room;
  return StrToInteger<int64_t>(text);
}

std::vector<std::string> TOstrelMF1_2009Doorlock::Split(std::string_view text, char separator) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t pos;
  while ((pos = text.find(separator)) != std::string_view::npos) {
    items.emplace_back(text.substr(0, pos));
    text.remove_prefix(pos + 1);
  }
  items.emplace_back(text);
  return items;
}

int32_t TOstrelMF1_2009Doorlock::DayNumber(platform::TDateTime t) {
  const double days = std::trunc(t);
  if (!(days >= INT32_MIN && days <= INT32_MAX)) {
    throw std::out_of_range("Date-time value out of the encoder's range");
  }
  return static_cast<int32_t>(days);
}

int32_t TOstrelMF1_2009Doorlock::SecondNumber(platform::TDateTime t) {
  // Before 30 December 1899 the fraction still counts the time of day
  // forward, as everywhere in the program's date-times.
  const double frac = std::fabs(t - std::trunc(t));
  if (!std::isfinite(frac)) throw std::out_of_range("Date-time value out of the encoder's range");
  // The current rounding mode is to nearest, ties to even.
  return static_cast<int32_t>(std::nearbyint(frac * 86400.0));
}
