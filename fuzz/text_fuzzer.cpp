// Any bytes, taken both as Windows-1252 text and as UTF-8 text: every Windows-1252 text survives
// the trip to UTF-8 and back, the UTF-8 written is well formed, and a UTF-8 text comes in as one
// byte per character it holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/text/ansi.h"

namespace {

using fuzz::Check;

// The characters of well-formed UTF-8, or -1 when it is not well formed (overlong forms,
// surrogates and values beyond U+10FFFF included).
long CharactersOfUtf8(std::string_view text) {
  long count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    char32_t ch = 0;
    if (lead < 0x80) {
      ch = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, ch = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, ch = lead & 0x07;
    } else {
      return -1;
    }
    if (i + extra >= text.size()) return -1;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return -1;
      ch = (ch << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (ch < least[extra] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return -1;
    i += extra + 1;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::string utf8 = text::AnsiToUtf8(bytes);
  Check(CharactersOfUtf8(utf8) == static_cast<long>(size), "one well-formed character per byte");
  Check(text::Utf8ToAnsi(utf8) == bytes, "Windows-1252 survives the trip to UTF-8 and back");

  const std::string ansi = text::Utf8ToAnsi(bytes);
  Check(ansi.size() <= size, "never more bytes than the UTF-8 had");
  const long characters = CharactersOfUtf8(bytes);
  if (characters >= 0)
    Check(ansi.size() == static_cast<size_t>(characters), "a byte per character");
  for (size_t i = 0; i < ansi.size(); ++i) {
    const auto byte = static_cast<unsigned char>(ansi[i]);
    Check(text::UnicodeToAnsi(text::AnsiToUnicode(byte)) == byte, "every byte has its character");
  }
  const std::string again = text::AnsiToUtf8(ansi);
  Check(text::Utf8ToAnsi(again) == ansi, "what came in goes out and back unchanged");
  if (ansi.find('?') == std::string::npos && characters >= 0) {
    Check(again == bytes, "a text the code page holds whole goes back as it came");
  }
  return 0;
}
