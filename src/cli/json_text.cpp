/*
 * Writes quoted JSON strings onto the end of out, from UTF-8 text or from single bytes of the ANSI
 * code page. The ANSI path decodes a byte to a character first, then either escapes it or encodes
 * it as UTF-8. Both paths share NeedsEscape and AppendEscape.
 */
#include "cli/json_text.h"

#include "platform/text/ansi.h"

namespace cli {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendEscape(std::string& out, char32_t ch) {
  switch (ch) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    default:
      out += "\\u00";
      out += kHexDigits[(ch >> 4) & 0x0F];
      out += kHexDigits[ch & 0x0F];
  }
}

bool NeedsEscape(char32_t ch) {
  return ch < 0x20 || ch == '"' || ch == '\\' || (ch >= 0x7F && ch <= 0x9F);
}

// Writes three bytes at most, so it serves characters up to U+FFFF, which covers Windows-1252: the
// euro sign, U+20AC, becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (NeedsEscape(byte)) {
      AppendEscape(out, byte);
    } else if (byte == 0xC2 && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80) {
      // U+0080 to U+009F, the C1 controls, are two bytes: C2 80 to C2 9F.
      AppendEscape(out, static_cast<unsigned char>(utf8[++i]));
    } else {
      out += utf8[i];
    }
  }
  out += '"';
}

void AppendJsonAnsiText(std::string& out, std::string_view ansi) {
  out += '"';
  for (const char c : ansi) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    const char32_t ch = text::AnsiToUnicode(static_cast<unsigned char>(c));
    if (NeedsEscape(ch)) {
      AppendEscape(out, ch);
    } else {
      AppendUtf8(out, ch);
    }
  }
  out += '"';
}

}  // namespace cli
