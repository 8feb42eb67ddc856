#pragma once
// Conversions between the program's UTF-8 text and the GBK code page that
// the log, Option.ini and the encoder library speak.
#include <string>
#include <string_view>

namespace platform {

// A character that GBK lacks becomes "?", as the 8-bit conversion of the
// original platform does; so does a byte sequence that is not UTF-8.
std::string Utf8ToGbk(std::string_view utf8);

// A byte sequence that is not GBK becomes "?".
std::string GbkToUtf8(std::string_view gbk);

// Strict UTF-8 check: no truncated sequence, no missing continuation byte,
// no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

}  // namespace platform
