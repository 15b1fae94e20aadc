// Any display pattern with any number: byte 0 chooses double or single and how the next eight
// bytes make the value (their bits as they are, or a whole number scaled by a power of ten); the
// rest is the pattern. What the pattern writer gives is made of digits, the characters it writes
// itself and characters of the pattern, nothing else (no bytes from beyond its own strings), and
// it is the same on every call.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "editor/number_pattern.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;

// Every character of text is a digit, one the writer adds ("-" for a sign, "." "," "%" "+" and
// the exponent letters it copies), or one of the pattern's.
bool MadeOfPatternAndDigits(std::string_view text, std::string_view pattern) {
  for (const char c : text) {
    if ((c >= '0' && c <= '9') || std::string_view("-.,%+").find(c) != std::string_view::npos) {
      continue;
    }
    if (pattern.find(c) == std::string_view::npos) return false;
  }
  return true;
}

double ValueOf(uint8_t mode, const uint8_t* bytes) {
  uint64_t bits = 0;
  std::memcpy(&bits, bytes, sizeof bits);
  if ((mode & 2) == 0) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // A whole number of up to 12 digits, a decimal point 0 to 15 places from its right.
  const auto whole = static_cast<int64_t>(bits % 1'000'000'000'000) * ((bits >> 62) ? -1 : 1);
  const int places = static_cast<int>((bits >> 48) % 16);
  return static_cast<double>(whole) / std::pow(10.0, places);
}

template <class Real>
void CheckPattern(Real value, std::string_view pattern) {
  const std::string shown = editor::FormatNumber(value, pattern);
  Check(MadeOfPatternAndDigits(shown, pattern), "only digits, signs and the pattern's characters");
  // Integer places take every digit of the number (up to 309 for a double, 2 more per "%"),
  // with a group separator per three; everything else comes from the pattern once or, for a
  // negative value, with a sign.
  Check(shown.size() <= 512 + 4 * pattern.size(), "the text grows with the pattern only");
  Check(editor::FormatNumber(value, pattern) == shown, "the same text on every call");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint8_t mode = data[0];
  const double value = ValueOf(mode, data + 1);
  const std::string pattern(reinterpret_cast<const char*>(data + 9), size - 9);
  if (mode & 1) {
    CheckPattern(static_cast<float>(value), pattern);
  } else {
    CheckPattern(value, pattern);
  }
  return 0;
}
