#include "sets/pick_list_order.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "sets/set_row_text.h"

namespace sets {
namespace {

// The list box compares row texts by their bytes in capitals (std::toupper); strings compare
// their bytes as unsigned values, so comparing the capitalised copies gives the same order.
std::string SortKey(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

}  // namespace

std::vector<int32_t> PickListOrder(const SetTable& table) {
  struct Row {
    std::string key;
    int32_t index;
  };
  std::vector<Row> rows;
  for (int32_t index = 0; index < table.SetCount(); ++index) {
    std::string text = SetRowText(table, index);
    if (!text.empty()) rows.push_back(Row{SortKey(std::move(text)), index});
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.key < b.key; });
  std::vector<int32_t> order;
  order.reserve(rows.size());
  for (const Row& row : rows) order.push_back(row.index);
  return order;
}

}  // namespace sets
