/*
 * Checks that adding rows to a list box in the sequence given by PickListOrder appends each one at
 * the end, yet leaves the same list as adding them in table order. Two boxes on one headless form
 * are filled both ways and compared by text and by the table row kept as item data.
 */
#include "sets/pick_list_order.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/forms/headless_driver.h"
#include "sets/set_row_text.h"

namespace sets {
namespace {

using ListRows = std::vector<std::pair<std::string, int32_t>>;

ListRows RowsOf(const forms::ListBox& list) {
  ListRows rows;
  for (int position = 0; position < list.ListCount(); ++position) {
    rows.emplace_back(list.List(position), list.ItemData(position));
  }
  return rows;
}

TEST(PickListOrder, EveryRowLandsAtTheEndAndTheListIsTheSameAsInRowOrder) {
  SetTable table;
  // Rows 0 and 9 are identical, so only their item data can show whether equal texts keep the same
  // relative order in both lists.
  const std::vector<SetEntry> sets = {{"abc", 0}, {"b", 3},   {"ABC", 0},   {"", 4},
                                      {"Abc", 1}, {"A", 0},   {"ab c", -1}, {"\xE9", 0},
                                      {"a", 2},   {"abc", 0}, {"   ", 0},   {"B", 0}};
  for (const SetEntry& set : sets) table[table.AppendRow(set.Label)].Data = set.Data;
  table[5].Label.clear();  // deleted

  forms::HeadlessDriver driver;
  forms::Form& form = driver.System().CreateForm("KDZ_Pick");
  forms::ListBox& inRowOrder = form.AddListBox("LB", true);
  for (int32_t index = 0; index < table.SetCount(); ++index) {
    const std::string text = SetRowText(table, index);
    if (!text.empty()) inRowOrder.SetItemData(inRowOrder.AddItem(text), index);
  }

  forms::ListBox& inListOrder = form.AddListBox("LB2", true);
  for (const int32_t index : PickListOrder(table)) {
    const int position = inListOrder.AddItem(SetRowText(table, index));
    EXPECT_EQ(position, inListOrder.ListCount() - 1) << index;
    inListOrder.SetItemData(position, index);
  }
  // Twelve rows less the empty label in row 3 and the cleared one in row 5; the all-blank label
  // still counts.
  EXPECT_EQ(inListOrder.ListCount(), 10);
  EXPECT_EQ(RowsOf(inListOrder), RowsOf(inRowOrder));
}

TEST(PickListOrder, NothingForATableWithoutLabels) {
  SetTable table;
  table.AppendRow("");
  EXPECT_TRUE(PickListOrder(table).empty());
}

}  // namespace
}  // namespace sets
