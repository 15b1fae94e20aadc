#pragma once
// Lenient reading of the number at the start of a text; whatever follows it is ignored.

#include <string_view>

#include "settings/decimal_number.h"

namespace settings {

// Blanks, TABs and LFs are skipped wherever they stand ('1 2 3' is 123). Then an optional sign,
// decimal digits with at most one "." (always ".", whatever the regional settings say), and an
// optional exponent ("E" or "e", optional sign, digits). Reading stops at the first character
// that cannot continue the number; a text that does not begin with one reads as 0 ('abc', '$5',
// ',5'). '&H' or '&O' (either case) followed by hexadecimal or octal digits reads them as a
// whole number without sign, up to 64 bits; more bits are an overflow, like a decimal number
// too large for a double.
NumberReading LeadingValue(std::string_view text);

}  // namespace settings
