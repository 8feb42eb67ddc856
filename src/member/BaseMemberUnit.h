#pragma once
#include <cstdint>
#include <string>

// The member-card device as the rest of the system sees it. A driver
// replaces the operations its device supports; the others keep these
// defaults. Texts are UTF-8. Channel names the kind of member card: -1 the
// hotel's own, 11 the alliance card. The request handler and the test dialog
// call the driver without a lock; a driver whose device serves one operation
// at a time serialises its operations itself.
class TBaseMember {
 public:
  virtual ~TBaseMember() = default;

  virtual void ShowOptions() {}
  virtual bool OpenPort() { return false; }
  virtual bool ClosePort() { return false; }
  // Kept in its place for drivers that need a further device operation;
  // nothing in the program calls it.
  virtual void Reserved() {}
  virtual void Beep() {}
  // True on success; the defaults fail and leave their outputs untouched.
  virtual bool WriteMemberCard(const std::string& CardNo, const std::string& Text1,
                               const std::string& Text2, const std::string& Text3,
                               int32_t Channel) {
    (void)CardNo, (void)Text1, (void)Text2, (void)Text3, (void)Channel;
    return false;
  }
  // The caller empties the five outputs before the call.
  virtual bool ReadMemberCard(bool ReadFlag, std::string& CardNo, std::string& Password,
                              std::string& ExpireDate, std::string& GuestName, std::string& Score,
                              int32_t Channel) {
    (void)ReadFlag, (void)CardNo, (void)Password, (void)ExpireDate, (void)GuestName, (void)Score;
    (void)Channel;
    return false;
  }
  virtual bool PrintMemberCard(const std::string& CardNo, const std::string& Text) {
    (void)CardNo, (void)Text;
    return false;
  }
};
