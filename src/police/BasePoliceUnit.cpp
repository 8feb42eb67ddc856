/*
 * Builds the flat guest document from a driver's record, one element per field in a fixed order,
 * with the salutation derived from the gender number.
 */
#include "police/BasePoliceUnit.h"

#include <stdexcept>
#include <string_view>

#include "shell/RequestXmlUnit.h"

std::string GuestToXml(const TPoliceGuest& guest) {
  // Widened before adding one, so that the largest GenderID still gives its
  // successor instead of wrapping round.
  const int64_t salutation = int64_t{StrToInt32(guest.GenderID)} + 1;
  // Elements follow one another in this fixed order with no whitespace between them; for GenderID
  // "1" the SalutationID element reads 2.
  return "<Guest><RoomNo>" + guest.RoomNo + "</RoomNo><EnterTime>" + guest.EnterTime +
         "</EnterTime><IdCardTypeID>11</IdCardTypeID><IdCardNo>" + guest.IdCardNo +
         "</IdCardNo><Name>" + guest.Name + "</Name><Nationality>" + guest.Nationality +
         "</Nationality><GenderID>" + guest.GenderID + "</GenderID><SalutationID>" +
         std::to_string(salutation) + "</SalutationID><CountryCode>" + guest.CountryCode +
         "</CountryCode><ProvinceCode>" + guest.ProvinceCode + "</ProvinceCode><Address>" +
         guest.Address + "</Address><Birthday>" + guest.Birthday + "</Birthday></Guest>";
}
