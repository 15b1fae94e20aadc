/*
 * Builds a set's list text from its table row; an empty result tells the callers to show no row.
 */
#include "sets/set_row_text.h"

#include "settings/number_text.h"
#include "settings/value_conversions.h"

namespace sets {

std::string SetRowText(const SetTable& table, int32_t index) {
  if (index < 0 || index >= table.SetCount()) return {};
  const SetEntry& row = table[index];
  if (row.Label.empty() || row.Data == 0) return row.Label;
  return row.Label + " = " + settings::NonZeroText(settings::NumberText(row.Data));
}

}  // namespace sets
