#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The settings of the whole process, kept in Option.ini. Only Password
// changes after Load, and only on the window's thread; every other field is
// read by the connection threads without a lock.
class TSysOption {
 public:
  int32_t DoorlockPortNo = 0;
  int32_t HandPortNo = 0;
  bool UseNativeDoorlockDb = false;
  bool SaveDoorlockRecord = false;
  int32_t PolicePortNo = 0;
  int32_t MemberPortNo = 0;
  int32_t ScanPortNo = 0;
  std::filesystem::path FileName;
  std::string Password;  // hashed form, or a plain text read from the file, or the default
  int32_t DelayMinutes = 0;
  int32_t DelayMinutes2 = 0;
  bool WriteLog = false;
  bool AutoReadDoorCard = false;
  std::string PmsServer;
  int32_t PmsServerPort = 0;

  explicit TSysOption(std::filesystem::path fileName);

  void Load();
  // Writes the fourteen keys in order; stops at the first key that cannot be
  // written with "Unable to write to <path>".
  void Save();
  // The entry is compared unchanged; callers trim it.
  bool PasswordMatches(std::string_view entry);
  void SetPassword(std::string_view newPassword);

  static bool IsHashed(std::string_view stored);
  static std::string HashPassword(std::string_view password);
  // The password in force while the file names none, fixed at installation.
  static std::string DefaultPassword();

 private:
  // A plain-text password that came from the file (not the default) is
  // replaced by its hashed form after its first successful check.
  bool plainPasswordFromFile_ = false;
};

extern TSysOption* SysOption;
