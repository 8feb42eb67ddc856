#pragma once
#include <cstdint>
#include <string>

// A guest's registration data as the police driver holds it. The ten text
// fields are UTF-8 and are named after the element of the guest document that
// each fills; they go into the document exactly as held, neither trimmed,
// reformatted nor escaped.
struct TPoliceGuest {
  std::string RoomNo;
  std::string EnterTime;
  int32_t IdCardTypeID = 0;  // not reported: the document always says 11
  std::string IdCardNo;
  std::string Name;
  std::string Nationality;
  std::string GenderID;      // a whole number in decimal; SalutationID is reported as GenderID + 1
  int32_t SalutationID = 0;  // not reported
  std::string CountryCode;
  std::string ProvinceCode;
  std::string Address;
  std::string Birthday;
};

// The police registration source. A driver replaces the operations it
// supports; the others keep these defaults. GetGuest is called from every
// connection thread and from the window's test command without a lock:
// making it safe for that, and keeping the record it returns unchanged while
// a caller reads it, is the driver's business.
class TBasePolice {
 public:
  virtual ~TBasePolice() = default;

  virtual void ShowOptions() {}
  // The guest to report, owned by the driver; nullptr when there is none.
  virtual const TPoliceGuest* GetGuest() { return nullptr; }
};

// The guest document "<Guest>...</Guest>". Raises std::invalid_argument when
// GenderID is not a whole number in decimal within 32 bits.
std::string GuestToXml(const TPoliceGuest& guest);
