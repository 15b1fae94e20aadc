#pragma once
// Rounding of computed values to whole numbers, the one rule the settings, the window places and
// the editor layout share: the nearest whole number, an exact half to the even neighbour.

#include <cstdint>

namespace settings {

double RoundHalfToEven(double value);

// The same, beyond the 16-bit range the nearest end of it; not a number gives 0.
int16_t Round16(double value);

// The same, for values handed to controls that hold a plain int.
int RoundToInt(double value);

}  // namespace settings
