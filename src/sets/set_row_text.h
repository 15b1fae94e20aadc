#pragma once
// The text that stands for a set in the pick list.

#include <cstdint>
#include <string>

#include "sets/set_table.h"

namespace sets {

// The label exactly as stored, then, when the data is not 0, " = " and its digits: "ALPHA = 25",
// "B = -7", "C". The data follows a blank, which sorts below the printable characters, so a
// sorted list puts the rows in the order of their labels. Empty for a free row and for an index
// outside the rows in use; never empty for a set with a label.
std::string SetRowText(const SetTable& table, int32_t index);
// The same text written into `text`, whose storage is reused.
void WriteSetRowText(const SetTable& table, int32_t index, std::string& text);

}  // namespace sets
