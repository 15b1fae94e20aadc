#include "sets/set_row_text.h"

#include <charconv>

namespace sets {

std::string SetRowText(const SetTable& table, int32_t index) {
  std::string text;
  WriteSetRowText(table, index, text);
  return text;
}

void WriteSetRowText(const SetTable& table, int32_t index, std::string& text) {
  text.clear();
  if (index < 0 || index >= table.SetCount()) return;
  const SetEntry& row = table[index];
  text.append(row.Label);
  if (row.Label.empty() || row.Data == 0) return;
  // The number as NonZeroText of NumberText shows it (its digits, a minus sign before a negative
  // one), written straight: a picker of a million sets makes a million of these.
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, row.Data);
  text.append(" = ").append(digits, written.ptr);
}

}  // namespace sets
