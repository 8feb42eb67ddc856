#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace platform {
namespace {

// One iconv descriptor per conversion direction and thread: iconv_t keeps
// shift state, so sharing one between threads would need a lock.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Appends the conversion of input to out. skip(in, left) tells how many
  // input bytes to replace by one "?" when the input holds a character that
  // cannot be converted.
  template <typename Skip>
  void Convert(std::string_view input, Skip skip, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, outPtr - buffer);
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: an unconvertible or incomplete character.
      size_t n = skip(in, inLeft);
      out.push_back('?');
      in += n;
      inLeft -= n;
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
  }

 private:
  iconv_t cd_;
};

size_t Utf8SequenceLength(const char* p, size_t left) {
  unsigned char c = static_cast<unsigned char>(p[0]);
  size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (n > left) n = left;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
  }
  return n;
}

size_t GbkSequenceLength(const char* p, size_t left) {
  unsigned char c = static_cast<unsigned char>(p[0]);
  if (c >= 0x81 && c <= 0xFE && left >= 2) {
    unsigned char d = static_cast<unsigned char>(p[1]);
    if (d >= 0x40 && d != 0x7F && d != 0xFF) return 2;
  }
  return 1;
}

bool IsAscii(unsigned char c) {
  return c < 0x80;
}

}  // namespace

// Both code pages keep ASCII as it is, and in UTF-8 no byte below 0x80 is
// part of a longer sequence: only the runs of other bytes need iconv, which
// costs far more per byte than a copy (log lines are mostly ASCII).
std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 4);
  size_t i = 0;
  while (i < utf8.size()) {
    size_t j = i;
    while (j < utf8.size() && IsAscii(static_cast<unsigned char>(utf8[j]))) ++j;
    out.append(utf8.substr(i, j - i));
    i = j;
    while (j < utf8.size() && !IsAscii(static_cast<unsigned char>(utf8[j]))) ++j;
    if (j > i) {
      thread_local Converter conv("GBK", "UTF-8");
      conv.Convert(utf8.substr(i, j - i), Utf8SequenceLength, out);
    }
    i = j;
  }
  return out;
}

// A GBK trail byte may lie in the ASCII range, so only text without any
// byte from 0x80 up is copied as it is.
std::string GbkToUtf8(std::string_view gbk) {
  if (std::all_of(gbk.begin(), gbk.end(),
                  [](char c) { return IsAscii(static_cast<unsigned char>(c)); })) {
    return std::string(gbk);
  }
  thread_local Converter conv("UTF-8", "GBK");
  std::string out;
  out.reserve(gbk.size() * 2 + 4);
  conv.Convert(gbk, GbkSequenceLength, out);
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;  // continuation byte without a lead, C0/C1 overlong leads, F5..FF
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;  // overlong
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;                            // surrogate
    if (cp > 0x10FFFF) return false;
    i += len;
  }
  return true;
}

}  // namespace platform
