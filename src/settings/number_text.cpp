#include "settings/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "settings/leading_value.h"

namespace settings {
namespace {

template <typename Whole>
std::string WholeText(Whole number) {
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
  const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(number),
                                    std::chars_format::general, significantDigits);
  std::string body(digits, result.ptr);
  for (char& ch : body) {
    if (ch == 'e') ch = 'E';
  }
  if (body.size() > 1 && body[0] == '0' && body[1] == '.') body.erase(0, 1);
  return (number < 0 ? "-" : " ") + body;
}

// More digits than 15 in NumberText's form: the general form would write the values from 1E+15
// to 1E+17 in full, so these keep the exponent form that 15 digits give them.
std::string LongDoubleText(double number, int significantDigits) {
  if (std::fabs(number) < 1e15) return FloatingText(number, significantDigits);
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(number),
                                    std::chars_format::scientific, significantDigits - 1);
  const std::string body(digits, result.ptr);
  const size_t exponent = body.find('e');
  std::string mantissa = body.substr(0, exponent);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  return (number < 0 ? "-" : " ") + mantissa + "E" + body.substr(exponent + 1);
}

bool ReadsBackAs(const std::string& text, double number) {
  const NumberReading reading = LeadingValue(text);
  return !reading.overflow && reading.value == number;
}

}  // namespace

std::string NumberText(int16_t number) { return WholeText(number); }
std::string NumberText(int32_t number) { return WholeText(number); }
std::string NumberText(float number) { return FloatingText(number, 7); }
std::string NumberText(double number) { return FloatingText(number, 15); }

std::string ExactNumberText(double number) {
  const std::string text = NumberText(number);
  if (!std::isfinite(number) || ReadsBackAs(text, number)) return text;
  std::string longer = LongDoubleText(number, 16);
  return ReadsBackAs(longer, number) ? longer : LongDoubleText(number, 17);
}

}  // namespace settings
