#pragma once
// The system's ANSI code page is Windows-1252: every text inside Pellow is a byte string with one
// byte per character. Only the edges (the Qt view, outside text such as the user's locale) convert.

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The line break of the system's texts: a lone CR breaks a label's line and ends a settings line.
inline constexpr char kCr = '\r';

// The Unicode character for one Windows-1252 byte. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, so every byte survives
// a round trip.
char32_t AnsiToUnicode(unsigned char byte);

// The Windows-1252 byte for a Unicode character, or nothing when the code page cannot hold it.
std::optional<unsigned char> UnicodeToAnsi(char32_t ch);

std::string AnsiToUtf8(std::string_view ansi);

// Characters the code page cannot hold, and malformed UTF-8 sequences, become "?".
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace text
