// Option.ini as any bytes: a key read as text, integer and boolean, then
// one key written and read back.
// Besides crashes, it checks what a site relies on:
//   - a one-line value written to a plain key reads back unchanged;
//   - writing it changes no other key's value.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/IniFile.h"
#include "platform/CodePage.h"

namespace {

std::filesystem::path gFile;

[[noreturn]] void Breach(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

bool IsName(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

// Printable ASCII that the reader keeps as it is: no blanks at the ends, not
// wrapped in double quotes, within the 2047 characters a value is read to.
bool IsPlainValue(const std::string& s) {
  if (s.size() > 2047) return false;
  for (unsigned char c : s) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) return false;
  return !(s.size() >= 2 && s.front() == '"' && s.back() == '"');
}

bool SameText(std::string a, std::string b) {
  for (auto* s : {&a, &b}) {
    for (char& c : *s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return a == b;
}

// Section and key as the file sees them (GBK, case folded).
bool SameEntry(const std::string& s1, const std::string& k1, const std::string& s2,
               const std::string& k2) {
  return SameText(platform::Utf8ToGbk(s1), platform::Utf8ToGbk(s2)) &&
         SameText(platform::Utf8ToGbk(k1), platform::Utf8ToGbk(k2));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/dev/shm/doorlock-fuzz-ini-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  static const std::filesystem::path dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  gFile = dir / "Option.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(32);
  const std::string key = in.ConsumeRandomLengthString(32);
  const std::string value = in.ConsumeRandomLengthString(4096);
  const std::string otherSection = in.ConsumeRandomLengthString(32);
  const std::string otherKey = in.ConsumeRandomLengthString(32);
  const std::string content = in.ConsumeRemainingBytesAsString();
  std::ofstream(gFile, std::ios::binary | std::ios::trunc) << content;

  TIniFile ini(gFile);
  (void)ini.ReadInteger(section, key, 7);
  (void)ini.ReadBool(section, key, true);
  (void)ParseIniInteger(value);

  // Any bytes may be written (a key holding "=" or a value holding a line
  // break rewrites other keys, as the private-profile functions do); the
  // program itself writes plain keys and one-line values only.
  const bool plain = IsName(section) && IsName(key) && IsPlainValue(value);
  const auto otherBefore = ini.ReadValue(otherSection, otherKey);
  ini.WriteString(section, key, value);
  if (plain && ini.ReadValue(section, key) != value) Breach("a plain value did not read back");
  if (plain && !SameEntry(section, key, otherSection, otherKey) &&
      ini.ReadValue(otherSection, otherKey) != otherBefore) {
    Breach("writing one key changed another");
  }

  return 0;
}
