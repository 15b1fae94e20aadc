#pragma once
// Which typed characters a single-line field box takes, by the field's kind.

#include <cstdint>

namespace editor {

// The code that goes on to the box, or 0 when it is discarded. Backspace always passes; the
// whole-number kinds take only digits, the floating-point kinds digits and "."; every other kind
// takes everything. Esc is not this filter's: the caller turns it into Quit.
int FilterFieldKey(int16_t kind, int keyAscii);

}  // namespace editor
