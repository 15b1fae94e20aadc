/*
 * Checks the text a set gets in the list: its label, then " = " and the data when that is not
 * zero. A free row and an index outside the rows in use give an empty text. TableOf builds the
 * tables these checks read, and the last test puts the texts into a sorted list box to show that
 * they order by label.
 */
#include "sets/set_row_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms/headless_driver.h"
#include "settings/number_text.h"
#include "settings/value_conversions.h"

namespace sets {
namespace {

// AppendRow keeps labels exactly, so mixed case, blanks and empty labels reach the test; AddSet
// would change them.
SetTable TableOf(const std::vector<SetEntry>& rows) {
  SetTable table;
  for (const SetEntry& row : rows) {
    const int32_t index = table.AppendRow(row.Label);
    table.SetData(index, row.Data);
  }
  return table;
}

TEST(SetRowText, TheLabelAndTheDataWhenItIsNotZero) {
  const SetTable table =
      TableOf({{"ALPHA", 25}, {"B", -7}, {"C", 0}, {"", 5}, {"   ", 0}, {" Mixed ", INT32_MIN}});
  EXPECT_EQ(SetRowText(table, 0), "ALPHA = 25");
  EXPECT_EQ(SetRowText(table, 1), "B = -7");
  EXPECT_EQ(SetRowText(table, 2), "C");
  EXPECT_EQ(SetRowText(table, 3), "");     // a free row has no list row
  EXPECT_EQ(SetRowText(table, 4), "   ");  // a label of blanks still has one
  // Two blanks: one closes the label, one opens the separator.
  EXPECT_EQ(SetRowText(table, 5), " Mixed  = -2147483648");
}

TEST(SetRowText, ShowsTheDataAsTheEditorsDataBoxDoes) {
  // The Data box shows NonZeroText of NumberText; the row shows the same figure.
  for (const int32_t data :
       {1, -1, 9, 10, -10, 99999, 100000, -123456789, INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
    const SetTable table = TableOf({{"S", data}});
    EXPECT_EQ(SetRowText(table, 0), "S = " + settings::NonZeroText(settings::NumberText(data)))
        << data;
  }
}

TEST(SetRowText, EmptyOutsideTheRowsInUse) {
  const SetTable table = TableOf({{"A", 1}});
  // Row 100 exists in a new table but is not in use, and 101 lies beyond it.
  for (const int32_t index : {-1, 1, 100, 101, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(SetRowText(table, index), "") << index;
  }
}

TEST(SetRowText, ASortedListOrdersTheRowsByLabel) {
  const SetTable table = TableOf({{"AB-C", 0}, {"ab", 5}, {"A", 7}, {"ABC", 1}, {"AB!", -2}});
  forms::HeadlessDriver driver;
  forms::ListBox& list = driver.System().CreateForm("KDZ_Pick").AddListBox("LB", true);
  for (int32_t index = 0; index < table.SetCount(); ++index) {
    list.SetItemData(list.AddItem(SetRowText(table, index)), index);
  }
  std::vector<int32_t> order;
  for (int position = 0; position < list.ListCount(); ++position) {
    order.push_back(list.ItemData(position));
  }
  // Where a label ends, the blank of " = " is compared, and it sorts before "!", "-" and letters;
  // so "ab = 5" comes before "AB! = -2".
  EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 4, 0, 3}));  // A, ab, AB!, AB-C, ABC
}

}  // namespace
}  // namespace sets
