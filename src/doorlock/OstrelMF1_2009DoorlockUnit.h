#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doorlock/BaseDoorlockUnit.h"

namespace platform {
class DynamicLibrary;
}

// The MF1 encoder driver: writes, reads and erases guest cards through the
// lock vendor's encoder library, which is opened on first use from beside the
// executable (or from the file named by EncoderLibrary in [DoorlockOption]).
// Port, chip type and sector come from LockOption at every operation.
class TOstrelMF1_2009Doorlock : public TBaseDoorlock {
 public:
  // The library's file name beside the executable when Option.ini names none.
  static constexpr std::string_view DefaultLibraryName = "libMF1_Ostrel2009.so";

  TOstrelMF1_2009Doorlock();
  ~TOstrelMF1_2009Doorlock() override;

  void ShowOptions() override;
  bool OpenPort() override;
  void Beep() override;
  bool ClosePort() override;
  bool IssueCard(const std::string& RegisterId, const std::string& RoomBuildingCode,
                 const std::string& RoomFloorCode, const std::string& RoomNo,
                 const std::string& GuestName, platform::TDateTime CheckInDate,
                 platform::TDateTime CheckInTime, platform::TDateTime CheckOutDate,
                 platform::TDateTime CheckOutTime, bool IsCopy, int64_t& CardNo) override;
  bool ReadCard(int64_t& CardNo) override;
  bool EraseCard() override;

  // The card number: "mmddhh" of the date's month and day and the time's
  // hour, then the three room codes as they are, read as a 64-bit number.
  // Raises std::invalid_argument when that is no number or does not fit.
  static int64_t CardNumber(platform::TDateTime date, platform::TDateTime time,
                            std::string_view building, std::string_view floor,
                            std::string_view room);

  // The items between the separators: "a,,b," gives a, "", b, ""; the empty
  // text gives no item at all.
  static std::vector<std::string> Split(std::string_view text, char separator);

  // The encoder's day and second numbers of a date-time: whole days truncated
  // toward zero; the time of day in seconds rounded half to even, so that a
  // time within half a second of midnight gives 86400 of the same day.
  static int32_t DayNumber(platform::TDateTime t);
  static int32_t SecondNumber(platform::TDateTime t);

 private:
  struct TEncoder;
  // Opens the library when it is not open yet; raises DynamicLibraryError.
  TEncoder& Encoder();

  std::unique_ptr<TEncoder> Encoder_;
};
