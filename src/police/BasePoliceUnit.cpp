#include "police/BasePoliceUnit.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace {

// A 32-bit whole number in decimal, a sign in front allowed; nothing else,
// not even blanks.
int32_t StrToInt(const std::string& text) {
  std::string_view digits = text;
  const bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  int32_t value = 0;
  const char* last = digits.data() + digits.size();
  auto [end, ec] = std::from_chars(digits.data(), last, value);
  if (digits.empty() || (plus && digits.front() == '-') || ec != std::errc() || end != last) {
    throw std::invalid_argument("'" + text + "' is not a valid integer value");
  }
  return value;
}

}  // namespace

std::string GuestToXml(const TPoliceGuest& guest) {
  // Widened before adding one, so that the largest GenderID still gives its
  // successor instead of wrapping round.
  const int64_t salutation = int64_t{StrToInt(guest.GenderID)} + 1;
  return "<Guest><RoomNo>" + guest.RoomNo + "</RoomNo><EnterTime>" + guest.EnterTime +
         "</EnterTime><IdCardTypeID>11</IdCardTypeID><IdCardNo>" + guest.IdCardNo +
         "</IdCardNo><Name>" + guest.Name + "</Name><Nationality>" + guest.Nationality +
         "</Nationality><GenderID>" + guest.GenderID + "</GenderID><SalutationID>" +
         std::to_string(salutation) + "</SalutationID><CountryCode>" + guest.CountryCode +
         "</CountryCode><ProvinceCode>" + guest.ProvinceCode + "</ProvinceCode><Address>" +
         guest.Address + "</Address><Birthday>" + guest.Birthday + "</Birthday></Guest>";
}
