// Any number and any display pattern: the first eight bytes are the bits of a double (missing
// bytes are 0), the rest is the pattern. Checks what must hold for every pair, as a double and as
// the single nearest to it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "editor/number_pattern.h"

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A pattern writes its own characters, the number's digits and a minus sign; nothing else, and
// nothing from beyond what it was given.
void CheckShown(const std::string& shown, std::string_view pattern) {
  for (const char c : shown) {
    Check(IsDigit(c) || c == '-' || pattern.find(c) != std::string_view::npos,
          "every character comes from the digits, a minus sign or the pattern");
  }
  // The digits of the largest double, doubled per percent sign, plus what the pattern itself
  // writes: a loose bound that still catches a runaway.
  const std::size_t percents =
      static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), '%'));
  Check(shown.size() <= 2 * (pattern.size() + 330 + 2 * percents) + 16, "the text stays bounded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char bits[sizeof(double)] = {};
  const size_t taken = size < sizeof bits ? size : sizeof bits;
  std::memcpy(bits, data, taken);
  double value = 0;
  std::memcpy(&value, bits, sizeof value);
  const std::string_view pattern(reinterpret_cast<const char*>(data) + taken, size - taken);

  CheckShown(editor::FormatNumber(value, pattern), pattern);
  CheckShown(editor::FormatNumber(static_cast<float>(value), pattern), pattern);
  return 0;
}
