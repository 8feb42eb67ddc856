#pragma once
// Drivers of the police, hand-card and member-card kinds for the end-to-end
// tests. They are steered through files in the data folder, read at every
// call, so one server can answer a test's requests differently:
//   driver-fails   present: every card operation reports failure
//   hand-no        the hand number the hand driver hands out (default "A008")
//   guest.txt      lines "Field=Value" that replace fields of the police
//                  driver's guest; a line "none" makes it report no guest
// Every call appends one line to driver-trace.txt, "Name(arg,...)=result",
// with CR and LF in arguments written as \r and \n.
#include <filesystem>
#include <mutex>
#include <string>

#include "hand/BaseHandUnit.h"
#include "member/BaseMemberUnit.h"
#include "police/BasePoliceUnit.h"

namespace kindserver {

class TTrace {
 public:
  explicit TTrace(std::filesystem::path dir) : Dir(std::move(dir)) {}
  void Add(const std::string& line);
  bool Fails() const;
  // The file's text, without a trailing line break; fallback when absent.
  std::string Setting(const char* name, const std::string& fallback) const;

  const std::filesystem::path Dir;

 private:
  std::mutex mutex_;
};

// Its guest holds Chinese text: 张三丰 from 北京市东城区, GenderID 1.
class TTestPolice : public TBasePolice {
 public:
  explicit TTestPolice(TTrace& trace) : Trace(trace) {}
  const TPoliceGuest* GetGuest() override;

 private:
  TTrace& Trace;
};

// On failure it still leaves its hand number, as a device might.
class TTestHand : public TBaseHand {
 public:
  explicit TTestHand(TTrace& trace) : Trace(trace) {}
  void ShowOptions() override;
  bool OpenPort() override;
  void Beep() override;
  bool ClosePort() override;
  bool IssueHand(std::string& HandNo) override;
  bool ReadHand(std::string& HandNo) override;
  bool EraseHand(std::string& HandNo) override;

 private:
  bool CardOperation(const char* name, std::string& HandNo);
  TTrace& Trace;
};

// A read fills the five outputs, also on failure.
class TTestMember : public TBaseMember {
 public:
  explicit TTestMember(TTrace& trace) : Trace(trace) {}
  bool WriteMemberCard(const std::string& CardNo, const std::string& Text1,
                       const std::string& Text2, const std::string& Text3,
                       int32_t Channel) override;
  bool ReadMemberCard(bool ReadFlag, std::string& CardNo, std::string& Password,
                      std::string& ExpireDate, std::string& GuestName, std::string& Score,
                      int32_t Channel) override;
  bool PrintMemberCard(const std::string& CardNo, const std::string& Text) override;

 private:
  TTrace& Trace;
};

}  // namespace kindserver
