#pragma once
// Text to number conversions that never fail: a text that does not read, a reading that
// overflows and a value outside the result's range all give 0.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/regional.h"

namespace settings {

// StrictValue rounded down to the next whole number at or below it (2.7 gives 2, -2.5 gives -3),
// within -32768 to 32767. '12abc' gives 0.
int16_t ValInteger(std::string_view text, const text::RegionalSettings& regional);

// LeadingValue rounded to the nearest whole number, an exact half to the even neighbour (2.5
// gives 2, 3.5 gives 4), within the signed 32-bit range tested after rounding. '12abc' gives 12.
int32_t ValLong(std::string_view text);

// LeadingValue rounded to the nearest single-precision value; a value that rounds beyond the
// largest single gives 0.
float ValSingle(std::string_view text);

// LeadingValue as it is.
double ValDouble(std::string_view text);

// The text without its leading and trailing spaces when LeadingValue of it is not 0 (a number
// too large to read is not 0), else the empty text: " 0" gives "", " 42" gives "42".
std::string NonZeroText(std::string_view text);

}  // namespace settings
