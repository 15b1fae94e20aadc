#include "settings/decimal_number.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace settings {
namespace {

// A double needs at most 767 significant decimal digits to round correctly; later digits only
// matter by being non-zero.
constexpr size_t kMaxSignificant = 780;
// Far beyond every double, small enough that the sums below never overflow.
constexpr int64_t kExponentLimit = 1'000'000'000;
// 0.d * 10^k lies above the largest double for k > 309 and below the smallest one for k < -323.
constexpr int64_t kOverflowShift = 310;
constexpr int64_t kUnderflowShift = -330;

}  // namespace

void DecimalNumber::AddSignificant(char digit) {
  if (significant_.size() < kMaxSignificant) {
    significant_ += digit;
  } else if (digit != '0') {
    sticky_ = true;
  }
}

void DecimalNumber::AddIntegerDigit(char digit) {
  if (significant_.empty() && digit == '0') return;
  AddSignificant(digit);
  if (pointShift_ < kExponentLimit) ++pointShift_;
}

void DecimalNumber::AddFractionDigit(char digit) {
  if (significant_.empty() && digit == '0') {
    if (pointShift_ > -kExponentLimit) --pointShift_;
    return;
  }
  AddSignificant(digit);
}

void DecimalNumber::AddExponentDigit(char digit) {
  exponent_ = exponent_ * 10 + (digit - '0');
  if (exponent_ > kExponentLimit) exponent_ = kExponentLimit;
}

NumberReading DecimalNumber::Value() const {
  NumberReading reading;
  if (significant_.empty()) return reading;
  const int64_t shift = pointShift_ + (exponentNegative_ ? -exponent_ : exponent_);
  const double infinity = negative_ ? -HUGE_VAL : HUGE_VAL;
  if (shift > kOverflowShift) return {infinity, true};
  if (shift < kUnderflowShift) return reading;

  std::string canonical = negative_ ? "-0." : "0.";
  canonical += significant_;
  if (sticky_) canonical += '1';
  canonical += 'e';
  canonical += std::to_string(shift);
  double value = 0;
  const auto result = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (shift > 0) return {infinity, true};
    return reading;
  }
  if (std::isinf(value)) return {infinity, true};
  reading.value = value == 0 ? 0.0 : value;
  return reading;
}

}  // namespace settings
