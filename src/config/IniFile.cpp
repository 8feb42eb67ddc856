/*
 * Reads and writes keys in an INI file the way Windows private-profile functions do. Each read
 * loads the whole file, splits it into lines and looks for the first section with the given name
 * and the first matching key inside it. Section and key are converted from UTF-8 to GBK and
 * compared with ASCII case folding. A value found is trimmed, has its quotes removed, is cut to
 * 2047 bytes and is converted back to UTF-8. WriteString rebuilds the whole file, keeping every
 * other line and its line end, and installs it with ReplaceFileAtomically.
 */
#include "config/IniFile.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

namespace {

constexpr size_t kMaxValueBytes = 2047;

// '\n' is left out because lines have already been split on it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII A-Z is folded, so GBK bytes must match exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One line of the file: its bytes without the line end, and the line end.
struct Line {
  std::string_view text;
  std::string_view eol;
};

// For example, "a\r\nb\nc" gives ("a","\r\n"), ("b","\n"), ("c",""). Empty content gives no lines,
// and text ending in "\n" gives no empty last line.
std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back({content.substr(pos), {}});
      break;
    }
    size_t end = nl;
    // A '\r' belongs to the line end only when it comes just before '\n'; a '\r' anywhere else
    // stays in the text.
    if (end > pos && content[end - 1] == '\r') --end;
    lines.push_back({content.substr(pos, end - pos), content.substr(end, nl + 1 - end)});
    pos = nl + 1;
  }
  return lines;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  // Anything after ']' is ignored, so "[ a ]x" gives "a", and "[]" gives an empty name.
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line; comment lines have none.
std::optional<std::string_view> KeyOf(std::string_view line) {
  std::string_view t = Trim(line);
  // A line that starts with '[' is never a key, even when it has no ']'.
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(0, eq));
}

std::string_view ValueOf(std::string_view line) {
  // Called only on lines where KeyOf found an '='; everything after the first '=' is the value, so
  // the value may itself contain '='.
  return Trim(line.substr(line.find('=') + 1));
}

// Cuts at kMaxValueBytes without splitting a double-byte character.
std::string_view Truncate(std::string_view gbk) {
  // A byte of 0x81 or above starts a two-byte character. If a lead byte sits at offset 2046, the
  // loop stops there and the value is 2046 bytes long.
  if (gbk.size() <= kMaxValueBytes) return gbk;
  size_t i = 0;
  while (i < kMaxValueBytes) {
    size_t n = static_cast<unsigned char>(gbk[i]) >= 0x81 ? 2 : 1;
    if (i + n > kMaxValueBytes) break;
    i += n;
  }
  return gbk.substr(0, i);
}

// Missing and Failed are kept apart so that WriteString can create an absent file but refuses to
// overwrite an unreadable one.
enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return ReadResult::Failed;
  out = std::move(ss).str();
  return ReadResult::Ok;
}

// Returns nothing when the file cannot be read, when the section is absent, or when the first
// section of that name lacks the key.
std::optional<std::string> FindValue(const std::filesystem::path& path, std::string_view section,
                                     std::string_view key) {
  std::string content;
  if (ReadWholeFile(path, content) != ReadResult::Ok) return std::nullopt;
  std::string sectionGbk = platform::Utf8ToGbk(section), keyGbk = platform::Utf8ToGbk(key);
  bool inSection = false;
  for (const Line& line : SplitLines(content)) {
    if (auto s = SectionOf(line.text)) {
      // Only the first section of a name counts, as on Windows.
      if (inSection) return std::nullopt;
      inSection = SameText(*s, sectionGbk);
      continue;
    }
    if (!inSection) continue;
    auto k = KeyOf(line.text);
    if (k && SameText(*k, keyGbk)) {
      std::string_view v = ValueOf(line.text);
      // Quotes are removed only when they wrap both ends: "\"a\"" gives a, while "\"a" stays as it
      // is.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return platform::GbkToUtf8(Truncate(v));
    }
  }
  return std::nullopt;
}

}  // namespace

// Takes an optional sign, then '$' or "0x" for hexadecimal. Blanks, an empty digit string or a
// stray character give nothing. For example, "-2147483648" parses, "2147483648" does not, and
// "-$1" gives -1.
std::optional<int32_t> ParseIniInteger(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * base + digit;
    // The check runs after every digit, so no length of input can overflow the 64-bit accumulator.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (base == 10) {
    if (value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
  }
  // Hexadecimal fills the 32 bits, so $FFFFFFFF is -1 as on the original platform.
  int32_t v = static_cast<int32_t>(static_cast<uint32_t>(value));
  // The negation is done on unsigned values so that "-$80000000" gives INT32_MIN without signed
  // overflow.
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}

std::optional<std::string> TIniFile::ReadValue(std::string_view section,
                                               std::string_view key) const {
  return FindValue(FileName, section, key);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  if (auto v = FindValue(FileName, section, key)) return *v;
  return std::string(defaultValue);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  auto v = FindValue(FileName, section, key);
  if (!v) return defaultValue;
  // An absent value and an unparsable one (such as "12abc") both give the default.
  return ParseIniInteger(*v).value_or(defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // Any nonzero integer is true; a word such as "yes" falls back to the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) const {
  const std::string failure = "Unable to write to " + FileName.string();
  std::string content;
  // A file that exists but cannot be read must not be replaced by one key.
  if (ReadWholeFile(FileName, content) == ReadResult::Failed) throw std::runtime_error(failure);

  const std::string sectionGbk = platform::Utf8ToGbk(section);
  const std::string keyGbk = platform::Utf8ToGbk(key);
  const std::string entry = keyGbk + "=" + platform::Utf8ToGbk(value);
  const std::vector<Line> lines = SplitLines(content);
  // The file's line-end style is taken from its first ended line; a file with no ended line gets
  // "\r\n".
  std::string_view eol = "\r\n";
  for (const Line& l : lines) {
    if (!l.eol.empty()) {
      eol = l.eol;
      break;
    }
  }

  // Where the new line goes: replace line `replace`, or insert before `insertAt`.
  std::optional<size_t> replace, insertAt;
  bool inSection = false, seen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto s = SectionOf(lines[i].text)) {
      // The next section header after the target ends the search, and only the first section of
      // the name is ever entered.
      if (inSection) break;
      if (!seen && SameText(*s, sectionGbk)) {
        inSection = seen = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    auto k = KeyOf(lines[i].text);
    if (k && SameText(*k, keyGbk)) {
      replace = i;
      break;
    }
    // insertAt starts just after the header and moves past each non-blank line, so blank lines at
    // the end of the section stay after the new key.
    if (!Trim(lines[i].text).empty()) insertAt = i + 1;  // after the section's last non-blank line
  }

  std::string out;
  out.reserve(content.size() + entry.size() + sectionGbk.size() + 8);
  auto appendLine = [&](size_t i) {
    out.append(lines[i].text);
    out.append(lines[i].eol);
  };
  auto appendNew = [&](std::string_view text) {
    // A last line without its end gets one before anything follows it.
    if (!out.empty() && out.back() != '\n') out.append(eol);
    out.append(text);
    out.append(eol);
  };
  if (replace) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == *replace) {
        out.append(entry);
        // The replaced line keeps its own line end; a final line that had none gets the file's
        // style.
        out.append(lines[i].eol.empty() ? eol : lines[i].eol);
      } else {
        appendLine(i);
      }
    }
  } else if (insertAt) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == *insertAt) appendNew(entry);
      appendLine(i);
    }
    // insertAt equal to lines.size() means the section runs to the end of the file, so the entry
    // is appended.
    if (*insertAt >= lines.size()) appendNew(entry);
  } else {
    // The section was not found, so the file is kept whole and a new section with the key is
    // appended.
    out = content;
    appendNew("[" + sectionGbk + "]");
    appendNew(entry);
  }

  try {
    platform::ReplaceFileAtomically(FileName, out);
  } catch (const std::exception&) {
    // Every failure to replace the file surfaces as the same runtime_error with the same message.
    throw std::runtime_error(failure);
  }
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) const {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) const {
  // Writes "1" or "0", which ReadBool reads back as true or false.
  WriteString(section, key, value ? "1" : "0");
}
