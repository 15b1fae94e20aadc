/*
 * Reads the text first, then rounds and tests the range where the result type is narrower than a
 * double. ValInteger demands that the whole text be a number in regional form, while the other
 * conversions take what LeadingValue finds at the start.
 */
#include "settings/value_conversions.h"

#include <cmath>

#include "settings/leading_value.h"
#include "settings/rounding.h"
#include "settings/strict_value.h"

namespace settings {
namespace {

// Halfway between the largest single and the next power of two: from here on a double rounds
// to infinity as a single.
constexpr double kSingleRoundingLimit = 0x1.ffffffp+127;

}  // namespace

int16_t ValInteger(std::string_view text, const text::RegionalSettings& regional) {
  const auto value = StrictValue(text, regional);
  if (!value) return 0;
  const double whole = std::floor(*value);
  // The test must come before the cast, since converting a double outside the target's range is
  // undefined; 32767.9 is floored to 32767 and passes.
  if (whole < INT16_MIN || whole > INT16_MAX) return 0;
  return static_cast<int16_t>(whole);
}

int32_t ValLong(std::string_view text) {
  const NumberReading reading = LeadingValue(text);
  if (reading.overflow) return 0;
  const double whole = RoundHalfToEven(reading.value);
  // 2147483647.5 has been rounded to 2147483648 by now and so gives 0.
  if (whole < INT32_MIN || whole > INT32_MAX) return 0;
  return static_cast<int32_t>(whole);
}

float ValSingle(std::string_view text) {
  const NumberReading reading = LeadingValue(text);
  if (reading.overflow || std::fabs(reading.value) >= kSingleRoundingLimit) return 0;
  return static_cast<float>(reading.value);
}

double ValDouble(std::string_view text) {
  const NumberReading reading = LeadingValue(text);
  return reading.overflow ? 0 : reading.value;
}

std::string NonZeroText(std::string_view text) {
  if (LeadingValue(text).value == 0) return {};
  // A reading other than 0 needs a character that is not a space, so both searches succeed.
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace settings
