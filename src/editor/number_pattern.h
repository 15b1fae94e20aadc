#pragma once
// Number display patterns, in the custom numeric format language of spreadsheets and of .NET's
// custom numeric format strings:
//   0      a digit, or 0 where the number has none (sets the least digits shown)
//   #      a digit where the number has one
//   .      the decimal point (the first one; "." whatever the regional settings, so that the
//          text reads back as the number)
//   ,      between integer digit places: group the integer digits by thousands; directly after
//          the last integer or the last fraction digit place: divide by 1000 per comma
//   %      multiply by 100 and show "%"
//   E+0 E-0 e+0 e-0   exponent form; "+" shows the sign always, "-" only when negative; the 0s
//          after it give the least exponent digits
//   \c "..." '...'    literal text; any other character stands for itself
//   ;      separates sections: positive;negative;zero. With two, the first serves zero too; a
//          negative section shows the number without its sign; an empty negative section means
//          the first section with a minus sign; the zero section serves values that round to 0.
// Numbers are rounded half away from zero at the last digit place, starting from the shortest
// decimal text that reads back as the same single or double; a result that rounds to zero shows
// no minus sign.

#include <string>
#include <string_view>

namespace editor {

std::string FormatNumber(double value, std::string_view pattern);
std::string FormatNumber(float value, std::string_view pattern);

}  // namespace editor
