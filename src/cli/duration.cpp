/*
 * Reads a number and a unit into nanoseconds using integer arithmetic alone, and prints a duration
 * as seconds. ParseDuration collects the whole part, then keeps the fraction's digits as text,
 * since their worth is unknown until the unit after them is matched. The whole part is checked
 * against kLongestDuration before each multiplication, so none overflows.
 */
#include "cli/duration.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace cli {

namespace {

struct Unit {
  std::string_view name;
  std::int64_t nanoseconds;
};

constexpr std::array<Unit, 7> kUnits{{{"ns", 1},
                                      {"us", 1'000},
                                      {"ms", 1'000'000},
                                      {"s", 1'000'000'000},
                                      {"m", 60'000'000'000},
                                      {"min", 60'000'000'000},
                                      {"h", 3'600'000'000'000}}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Checked<Duration> ParseDuration(std::string_view text, std::string_view option) {
  const auto fail = [&] {
    return Checked<Duration>::Fail("invalid duration '" + std::string(text) + "' for " +
                                   std::string(option) +
                                   " (a number and a unit: 500ms, 3s, 2m; a bare number is "
                                   "seconds)");
  };
  std::size_t at = 0;
  std::int64_t whole = 0;
  while (at < text.size() && IsDigit(text[at])) {
    // Tested before the multiplication: whole is at most about 3.2e16 here, so ten times that plus
    // a digit still fits 64 bits.
    if (whole > kLongestDuration.count()) return fail();
    whole = whole * 10 + (text[at++] - '0');
  }
  bool digits = at > 0;
  std::string_view fractionDigits;
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    fractionDigits = text.substr(first, at - first);
    // "5." and ".5" both pass, "." does not.
    digits = digits || !fractionDigits.empty();
  }
  if (!digits) return fail();
  const std::string_view unitName = at < text.size() ? text.substr(at) : "s";
  for (const Unit& unit : kUnits) {
    if (unit.name != unitName) continue;
    if (whole > kLongestDuration.count() / unit.nanoseconds) return fail();
    // The fraction in integers, to the finest power of ten that divides the unit (below a
    // nanosecond or so the further digits are dropped): exact, and never overflowing.
    std::int64_t fraction = 0;
    std::int64_t scale = 1;
    for (const char digit : fractionDigits) {
      // "1.5m": 5 with scale 10 adds 5 * 6'000'000'000 ns, 90 s in all. "1.2345us" stops after
      // 234, giving 1234 ns.
      if (unit.nanoseconds % (scale * 10) != 0) break;
      fraction = fraction * 10 + (digit - '0');
      scale *= 10;
    }
    const Duration total(whole * unit.nanoseconds + fraction * (unit.nanoseconds / scale));
    // 8784.5h passes the check on the whole part, as 8784 h is exactly the limit, and is refused
    // here.
    if (total > kLongestDuration) return fail();
    return total;
  }
  return fail();
}

std::string SecondsText(Duration duration) {
  char text[40];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(duration.count()) / 1e9);
  return text;
}

}  // namespace cli
