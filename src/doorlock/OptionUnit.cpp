/*
 * Holds the process-wide lock options object and the dialog hook, both null until start-up sets
 * them. Load and Save open Option.ini afresh on each call, and every accessor takes a recursive
 * mutex.
 */
#include "doorlock/OptionUnit.h"

#include "config/IniFile.h"

TOption* LockOption = nullptr;
void (*ShowOptionFormHook)() = nullptr;

namespace {
constexpr std::string_view kSection = "DoorlockOption";
}

TOption::TOption(std::filesystem::path fileName) : FileName(std::move(fileName)) {}

void TOption::Load() {
  std::lock_guard lock(Lock);
  TIniFile ini(FileName);
  // A missing key keeps its default: port COM1, card type IC, sector 0.
  PortName_ = ini.ReadString(kSection, "PortName", "COM1");
  LockTypeName_ = ini.ReadString(kSection, "LockTypeName", "IC");
  SectorNo_ = ini.ReadInteger(kSection, "SectorNo", 0);
}

void TOption::Save() {
  std::lock_guard lock(Lock);
  TIniFile ini(FileName);
  // The keys are written in a fixed order, so a write error leaves the keys after it unchanged.
  ini.WriteString(kSection, "PortName", PortName_);
  ini.WriteString(kSection, "LockTypeName", LockTypeName_);
  ini.WriteInteger(kSection, "SectorNo", SectorNo_);
}

int TOption::GetPortNo() {
  std::lock_guard lock(Lock);
  static const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7"};
  // The match is case-sensitive and exact, so "COM3" gives 3 while "com3" or "COM8" gives 0.
  for (int i = 0; i < 7; ++i) {
    if (PortName_ == kPorts[i]) return i + 1;
  }
  return 0;
}

int TOption::GetLockType() {
  std::lock_guard lock(Lock);
  return LockTypeName_ == "T5557" ? 0 : 1;
}

std::string TOption::PortName() {
  std::lock_guard lock(Lock);
  return PortName_;
}

std::string TOption::LockTypeName() {
  std::lock_guard lock(Lock);
  return LockTypeName_;
}

int32_t TOption::SectorNo() {
  std::lock_guard lock(Lock);
  return SectorNo_;
}

void TOption::SetPortName(const std::string& value) {
  std::lock_guard lock(Lock);
  PortName_ = value;
}

void TOption::SetLockTypeName(const std::string& value) {
  std::lock_guard lock(Lock);
  LockTypeName_ = value;
}

void TOption::SetSectorNo(int32_t value) {
  std::lock_guard lock(Lock);
  SectorNo_ = value;
}
