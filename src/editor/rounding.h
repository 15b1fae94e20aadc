#pragma once
// Conversion of computed twips to the engine's 16-bit values.

#include <cstdint>

namespace editor {

// The nearest whole number, an exact half to the even neighbour; beyond the 16-bit range the
// nearest end of it.
int16_t Round16(double value);

// The same, for values handed to controls that hold a plain int.
int RoundHalfEven(double value);

}  // namespace editor
