#pragma once
// The plain text form of a number: one blank for zero or a positive value, "-" for a negative
// one, then the digits. Callers that show the text trim the blank (or use NonZeroText).

#include <cstdint>
#include <string>

namespace settings {

// Decimal digits without leading zeros: 123 gives " 123", -5 gives "-5", 0 gives " 0".
std::string NumberText(int16_t number);
std::string NumberText(int32_t number);

// At most 7 (single) or 15 (double) significant digits, rounded; trailing zeros of the fraction
// and a bare point dropped; "." as the point; no leading zero below 1 (" .5"). Exponent form, one
// digit before the point, "E", a sign and at least two exponent digits, when the rounded value
// is 1E+07 (single) or 1E+15 (double) or more, or below 1E-04 (" 1E-05"); " .0001" stays plain.
// NaN and the infinities, which no reading of this program produces, give " 0" like every other
// value that cannot be told.
std::string NumberText(float number);
std::string NumberText(double number);

}  // namespace settings
