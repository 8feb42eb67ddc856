#pragma once
// Option.ini with the semantics of the Windows private-profile functions:
// section and key names matched without letter case, blanks around a value
// ignored, one pair of surrounding double quotes removed, values read up to
// 2047 characters, the file in GBK. Text in and out is UTF-8.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Reads a decimal integer, or a hexadecimal one written with "$", "0x" or
// "0X"; anything else (the empty text included) is no integer.
std::optional<int32_t> ParseIniInteger(std::string_view text);

class TIniFile {
 public:
  explicit TIniFile(std::filesystem::path fileName) : FileName(std::move(fileName)) {}

  // A missing or unreadable file reads as a file without keys.
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Changes this one key (creating the file, the section or the key when
  // missing) and keeps every other byte of the file. The file is replaced
  // atomically. Raises std::runtime_error "Unable to write to <path>".
  void WriteString(std::string_view section, std::string_view key, std::string_view value) const;
  void WriteInteger(std::string_view section, std::string_view key, int32_t value) const;
  void WriteBool(std::string_view section, std::string_view key, bool value) const;

  const std::filesystem::path FileName;
};
