#pragma once
// The order in which to add the sets to the sorted pick list.

#include <cstdint>
#include <vector>

#include "sets/set_table.h"

namespace sets {

// The indexes of the sets that have a list row (SetRowText not empty), in the order a sorted
// list box keeps their row texts: case-blind, by byte value otherwise, equal texts in row order.
// Added in this order, every row lands at the end of the list, so filling the list with many
// sets takes no longer than sorting them; added in any other order the list ends up the same.
std::vector<int32_t> PickListOrder(const SetTable& table);

}  // namespace sets
