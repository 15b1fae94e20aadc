/*
 * Formats numbers through two templates, one for whole and one for floating types, which put the
 * sign or the blank in front themselves. The overloads at the end choose the template and the
 * number of significant digits.
 */
#include "settings/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace settings {
namespace {

template <typename Whole>
std::string WholeText(Whole number) {
  // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room.
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  const std::string body(digits, result.ptr);
  return number < 0 ? body : " " + body;
}

template <typename Floating>
std::string FloatingText(Floating number, int significantDigits) {
  if (!std::isfinite(number) || number == 0) return " 0";
  // to_chars rather than printf: the C locale of the process (Qt sets it from the user's) must
  // not change the point.
  char digits[64];
  // The sign is left out here so that a leading zero is at index 0 for negative numbers too: -0.5
  // becomes "0.5", then ".5", then "-.5".
  const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(number),
                                    std::chars_format::general, significantDigits);
  std::string body(digits, result.ptr);
  for (char& ch : body) {
    if (ch == 'e') ch = 'E';
  }
  if (body.size() > 1 && body[0] == '0' && body[1] == '.') body.erase(0, 1);
  return (number < 0 ? "-" : " ") + body;
}

}  // namespace

std::string NumberText(int16_t number) { return WholeText(number); }
std::string NumberText(int32_t number) { return WholeText(number); }
std::string NumberText(float number) { return FloatingText(number, 7); }
std::string NumberText(double number) { return FloatingText(number, 15); }

}  // namespace settings
