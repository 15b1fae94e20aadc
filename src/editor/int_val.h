#pragma once
// The reading of KindInteger boxes.

#include <cstdint>
#include <string_view>

namespace editor {

// LeadingValue of the text rounded to the nearest whole number, an exact half to the even
// neighbour: '2.5' gives 2, '3.5' gives 4, '12abc' gives 12. A reading that overflows or a
// rounded value outside -32768 to 32767 gives 0. Unlike ValInteger it reads leniently and rounds
// to nearest.
int16_t IntVal(std::string_view text);

}  // namespace editor
