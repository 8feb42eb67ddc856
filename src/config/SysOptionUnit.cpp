/*
 * Loads and saves the process settings in Option.ini through TIniFile, and checks the
 * administrator password against either a libsodium Argon2id hash or plain text. Load fills every
 * field and falls back to the build-time default only when the file has no Password key. Save
 * hashes any plain password before it writes the keys. PasswordMatches replaces a plain password
 * that came from the file with its hash after the first correct entry, and saves at once.
 * plainPasswordFromFile_ links Load, Save, PasswordMatches and SetPassword, and only Load can set
 * it.
 */
#include "config/SysOptionUnit.h"

#include <sodium.h>

#include <stdexcept>

#include "config/IniFile.h"

#ifndef DOORLOCK_DEFAULT_ADMIN_PASSWORD
#error "DOORLOCK_DEFAULT_ADMIN_PASSWORD must come from the build"
#endif

TSysOption* SysOption = nullptr;

namespace {
constexpr std::string_view kSys = "SysOption";
constexpr std::string_view kDoor = "DoorlockOption";
// IsHashed looks only at this prefix: a stored value that starts with it goes through
// crypto_pwhash_str_verify, and any other value is compared as plain text.
constexpr std::string_view kHashMarker = "$argon2id$";

void EnsureSodium() {
  // A function-local static, so sodium_init runs once even across threads; its result is kept, so
  // after a failed start every later call throws again.
  static const int rc = sodium_init();
  if (rc < 0) throw std::runtime_error("libsodium cannot be initialised");
}
}  // namespace

TSysOption::TSysOption(std::filesystem::path fileName) : FileName(std::move(fileName)) {}

void TSysOption::Load() {
  TIniFile ini(FileName);
  auto stored = ini.ReadValue(kSys, "Password");
  // Only a missing key gives the default, and the default is not flagged as coming from the file,
  // so a correct check never rewrites it; Save still hashes it.
  Password = stored ? *stored : DefaultPassword();
  plainPasswordFromFile_ = stored && !IsHashed(*stored);
  DoorlockPortNo = ini.ReadInteger(kSys, "DoorlockPortNo", 8886);
  HandPortNo = ini.ReadInteger(kSys, "HandPortNo", 8886);
  PolicePortNo = ini.ReadInteger(kSys, "PolicePortNo", 8885);
  MemberPortNo = ini.ReadInteger(kSys, "MemberPortNo", 8883);
  ScanPortNo = ini.ReadInteger(kSys, "ScanPortNo", 8881);
  WriteLog = ini.ReadBool(kSys, "WriteLog", true);
  DelayMinutes = ini.ReadInteger(kDoor, "DelayMinutes", 0);
  DelayMinutes2 = ini.ReadInteger(kDoor, "DelayMinutes2", 0);
  UseNativeDoorlockDb = ini.ReadBool(kDoor, "UseNativeDoorlockDb", false);
  SaveDoorlockRecord = ini.ReadBool(kDoor, "SaveDoorlockRecord", false);
  AutoReadDoorCard = ini.ReadBool(kDoor, "AutoReadDoorCard", false);
  PmsServer = ini.ReadString(kDoor, "PmsServer", "127.0.0.1");
  PmsServerPort = ini.ReadInteger(kDoor, "PmsServerPort", 9873);
}

void TSysOption::Save() {
  // Whatever plain text is held, the default included, is hashed here, so the Password key is
  // written only in hashed form.
  if (!IsHashed(Password)) {
    Password = HashPassword(Password);
    plainPasswordFromFile_ = false;
  }
  TIniFile ini(FileName);
  // Each write replaces the whole file, so a throw partway leaves the earlier keys written and the
  // hashed Password already changed in memory.
  ini.WriteString(kSys, "Password", Password);
  ini.WriteInteger(kSys, "DoorlockPortNo", DoorlockPortNo);
  ini.WriteInteger(kSys, "HandPortNo", HandPortNo);
  ini.WriteInteger(kSys, "PolicePortNo", PolicePortNo);
  ini.WriteInteger(kSys, "MemberPortNo", MemberPortNo);
  ini.WriteInteger(kSys, "ScanPortNo", ScanPortNo);
  ini.WriteBool(kSys, "WriteLog", WriteLog);
  ini.WriteInteger(kDoor, "DelayMinutes", DelayMinutes);
  ini.WriteInteger(kDoor, "DelayMinutes2", DelayMinutes2);
  ini.WriteBool(kDoor, "UseNativeDoorlockDb", UseNativeDoorlockDb);
  ini.WriteBool(kDoor, "SaveDoorlockRecord", SaveDoorlockRecord);
  ini.WriteBool(kDoor, "AutoReadDoorCard", AutoReadDoorCard);
  ini.WriteString(kDoor, "PmsServer", PmsServer);
  ini.WriteInteger(kDoor, "PmsServerPort", PmsServerPort);
}

bool TSysOption::PasswordMatches(std::string_view entry) {
  if (IsHashed(Password)) {
    EnsureSodium();
    // The hash string carries its own salt and limits, so verification needs nothing else; 0 means
    // the entry matches.
    return crypto_pwhash_str_verify(Password.c_str(), entry.data(), entry.size()) == 0;
  }
  if (entry != Password) return false;
  // The flag is cleared before Save, so a failed save does not hash again at each later check; the
  // in-memory hash is used from now on. Save also writes every other field as it stands in memory.
  if (plainPasswordFromFile_) {
    Password = HashPassword(Password);
    plainPasswordFromFile_ = false;
    try {
      Save();
    } catch (const std::exception&) {
      // The check stands; the file keeps its plain text until a later save.
    }
  }
  return true;
}

void TSysOption::SetPassword(std::string_view newPassword) {
  // This changes memory only; the new hash reaches the file at the next Save.
  Password = HashPassword(newPassword);
  plainPasswordFromFile_ = false;
}

bool TSysOption::IsHashed(std::string_view stored) { return stored.starts_with(kHashMarker); }

std::string TSysOption::HashPassword(std::string_view password) {
  EnsureSodium();
  // crypto_pwhash_STRBYTES holds the whole zero-terminated hash string, and the return copies it
  // up to that zero.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("Out of memory while hashing the password");
  }
  return out;
}

// The macro must expand to a string; the #error above stops a build that does not define it.
std::string TSysOption::DefaultPassword() { return DOORLOCK_DEFAULT_ADMIN_PASSWORD; }
