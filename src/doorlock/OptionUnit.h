#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

// The encoder's serial port, card chip type and sector, kept in
// [DoorlockOption] of Option.ini. Read by the driver on connection threads
// while the options dialog may change them, so every access takes Lock.
class TOption {
 public:
  explicit TOption(std::filesystem::path fileName);

  void Load();
  void Save();      // PortName, LockTypeName, SectorNo in this order; raises on a write error
  int GetPortNo();  // "COM1".."COM7" -> 1..7; any other name -> 0
  // "T5557" -> 0, "MF1" -> 1. Any other name, the default "IC" and the empty
  // text included, -> 1: an IC card on this MF1 encoder is the MF1 chip.
  int GetLockType();

  // Field access under the lock.
  std::string PortName();
  std::string LockTypeName();
  int32_t SectorNo();
  void SetPortName(const std::string& value);
  void SetLockTypeName(const std::string& value);
  void SetSectorNo(int32_t value);

  const std::filesystem::path FileName;

 private:
  std::recursive_mutex Lock;
  std::string PortName_ = "COM1";
  std::string LockTypeName_ = "IC";
  int32_t SectorNo_ = 0;
};

extern TOption* LockOption;

// Shows the lock options dialog modally. The window library sets it at start;
// without windows (headless, tests) it stays null and the driver's
// ShowOptions does nothing.
extern void (*ShowOptionFormHook)();
