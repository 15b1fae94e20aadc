#pragma once
// Strict reading: the whole text must be one number in the user's regional number format.

#include <optional>
#include <string_view>

#include "platform/text/regional.h"

namespace settings {

// Blanks (spaces) may stand before and after the number. The number is an optional "+" or "-",
// decimal digits between which the regional group separator may stand, optionally the regional
// decimal separator and more digits (one digit at least in all: '5.' and '.5' are numbers), and
// optionally an exponent: "E" or "e", an optional sign, one digit at least. Anything else fails:
// the empty text, blanks only, letters before or after, two numbers, currency symbols,
// parentheses, a trailing sign, '&H' and '&O'. A number too large for a double fails too; one
// too small reads as 0. When both separators are the same text it is the decimal separator; an
// empty separator matches nothing.
std::optional<double> StrictValue(std::string_view text, const text::RegionalSettings& regional);

}  // namespace settings
