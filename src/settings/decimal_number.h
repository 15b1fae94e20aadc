#pragma once
// Collects a decimal number digit by digit as a reader meets it and turns it into the nearest
// double. Any number of digits and any exponent are taken without growing without bound: digits
// beyond what can change the rounding are kept as one sticky digit, the exponent saturates.

#include <cstdint>
#include <string>

namespace settings {

struct NumberReading {
  double value = 0;       // on overflow: infinity with the number's sign
  bool overflow = false;  // the number is too large for a double
};

class DecimalNumber {
 public:
  void SetNegative() { negative_ = true; }
  void AddIntegerDigit(char digit);
  void AddFractionDigit(char digit);
  void SetExponentNegative() { exponentNegative_ = true; }
  void AddExponentDigit(char digit);

  // A number too small for a double reads as 0, which is not an overflow.
  NumberReading Value() const;

 private:
  void AddSignificant(char digit);

  bool negative_ = false;
  std::string significant_;  // from the first non-zero digit on
  bool sticky_ = false;      // a non-zero digit beyond significant_
  int64_t pointShift_ = 0;   // value = 0.significant_ * 10^(pointShift_ + exponent)
  bool exponentNegative_ = false;
  int64_t exponent_ = 0;
};

}  // namespace settings
