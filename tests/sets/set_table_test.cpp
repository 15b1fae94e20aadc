/*
 * Pins down the table that holds the sets in memory: which row a new set gets, how the table
 * grows, what a search matches and when the changed mark is kept. Deleting a set empties its label
 * and leaves the row in place, so the other rows keep their indexes. AddSet fills the lowest free
 * row before it adds one at the end, while AppendRow takes a label as given. A long random run
 * compares AddSet with a plain search for the free row.
 */
#include "sets/set_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_name.h"

namespace sets {
namespace {

std::string Numbered(int32_t index) { return std::string("S").append(std::to_string(index)); }

std::vector<SetEntry> RowsInUse(const SetTable& table) {
  std::vector<SetEntry> rows;
  for (int32_t index = 0; index < table.SetCount(); ++index) rows.push_back(table[index]);
  return rows;
}

TEST(SetTable, StartsWithRowsZeroToHundredAllEmpty) {
  const SetTable table;
  EXPECT_EQ(table.UpperIndex(), 100);
  EXPECT_EQ(table.SetCount(), 0);
  EXPECT_FALSE(table.SetsDirty());
  for (int32_t index = 0; index <= table.UpperIndex(); ++index) EXPECT_EQ(table[index], SetEntry{});
}

TEST(SetTable, AddSetStoresTheLabelInCapitalsWithoutOuterBlanksAndDataZero) {
  SetTable table;
  EXPECT_EQ(table.AddSet("  abc "), 0);
  EXPECT_EQ(table.AddSet("x y"), 1);
  EXPECT_EQ(RowsInUse(table), (std::vector<SetEntry>{{"ABC", 0}, {"X Y", 0}}));
  EXPECT_FALSE(table.SetsDirty());  // the prompt marks the table, not AddSet
}

TEST(SetTable, GrowsByDoublingAndEveryRowKeepsItsPlace) {
  SetTable table;
  for (int32_t index = 0; index < 100; ++index) {
    ASSERT_EQ(table.AddSet(Numbered(index)), index);
    table.SetData(index, index * 3);
  }
  // Rows 0 to 99 are in use and row 100 is still spare. Filling it brings the upper index to 200,
  // so a spare row remains after the last one in use; filling row 200 brings it to 400.
  EXPECT_EQ(table.UpperIndex(), 100);
  EXPECT_EQ(table.AddSet("S100"), 100);
  EXPECT_EQ(table.UpperIndex(), 200);
  for (int32_t index = 101; index <= 200; ++index) table.AddSet(Numbered(index));
  EXPECT_EQ(table.UpperIndex(), 400);
  EXPECT_EQ(table.SetCount(), 201);
  for (int32_t index = 0; index < 100; ++index) {
    EXPECT_EQ(table[index], (SetEntry{Numbered(index), index * 3}));
  }
  EXPECT_EQ(table[201], SetEntry{});
}

TEST(SetTable, AddSetReusesTheFirstFreeRowInPlace) {
  SetTable table;
  for (const char* label : {"A", "B", "C", "D", "E"}) table.AddSet(label);
  table.SetData(3, 9);
  table.SetLabel(3, "");  // deleted sets keep their data until reused
  table.SetData(1, 4);
  table.SetLabel(1, "");

  // Row 3 was freed before row 1, yet row 1 is taken first: the lowest index counts, not the order
  // of deletion.
  EXPECT_EQ(table.AddSet("new"), 1);
  EXPECT_EQ(table[1], (SetEntry{"NEW", 0}));
  EXPECT_EQ(table.AddSet("other"), 3);
  EXPECT_EQ(table[3], (SetEntry{"OTHER", 0}));
  EXPECT_EQ(table.AddSet("last"), 5);
  EXPECT_EQ(table.SetCount(), 6);
}

// The first free row, found the slow and obvious way: the first row in use with an empty label.
int32_t FirstFreeRow(const SetTable& table) {
  for (int32_t index = 0; index < table.SetCount(); ++index) {
    if (table[index].Label.empty()) return index;
  }
  return table.SetCount();
}

TEST(SetTable, AddSetReusesTheFirstFreeRowWhereverRowsBecameFreeOrTaken) {
  // Free rows come from empty LABEL lines, deletes and saved empty labels; they are taken by
  // AddSet, a save of a label, and an appended row. A long run of them at random, each AddSet
  // checked against the first free row a search would find.
  SetTable table;
  // A fixed seed gives the same steps on every run, so a failing step number can be reproduced.
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of this kind of generator repeat after short cycles, so they are shifted out
    // before the remainder is taken.
    return (seed >> 8) % below;
  };
  for (int step = 0; step < 20000; ++step) {
    const int32_t count = table.SetCount();
    // One more than the count keeps the divisor above zero for an empty table; a row equal to the
    // count is then skipped by the checks below.
    const auto row = static_cast<int32_t>(next(static_cast<uint32_t>(count + 1)));
    // Values 4 and 5 both reach the default branch, so about a third of the steps call AddSet.
    switch (next(6)) {
      case 0:
        table.AppendRow(next(3) == 0 ? "" : "FILE" + std::to_string(step));
        break;
      case 1:
        if (row < count) table.SetLabel(row, "");  // a delete
        break;
      case 2:
        if (row < count) table.Store(row, SetEntry{next(2) == 0 ? "" : "SAVED", 3});
        break;
      case 3:
        if (row < count) table.SetLabel(row, "RELABELLED");
        break;
      default: {
        const int32_t expected = FirstFreeRow(table);
        ASSERT_EQ(table.AddSet("new " + std::to_string(step)), expected) << "step " << step;
        EXPECT_EQ(table[expected], (SetEntry{"NEW " + std::to_string(step), 0}));
      }
    }
    if (step % 5000 == 4999) {
      table.Reset();  // a fresh load forgets every free row
      // A free row remembered from before the Reset would give a wrong index here; the first set
      // must get row 0.
      EXPECT_EQ(table.AddSet("after reset"), 0);
    }
  }
}

TEST(SetTable, ALabelOfBlanksIsNotAFreeRow) {
  SetTable table;
  table.AppendRow("   ");
  EXPECT_EQ(table.AddSet("a"), 1);
}

TEST(SetTable, AppendRowKeepsTheLabelExactly) {
  SetTable table;
  EXPECT_EQ(table.AppendRow(" Mixed case "), 0);
  EXPECT_EQ(table[0], (SetEntry{" Mixed case ", 0}));
}

TEST(SetTable, DirtyOnceMarkedEvenAfterReset) {
  SetTable table;
  table.AddSet("A");
  table.MarkSetsDirty();
  table.Reset();
  EXPECT_TRUE(table.SetsDirty());
  EXPECT_EQ(table.SetCount(), 0);
  EXPECT_EQ(table[0], SetEntry{});
}

struct FindCase {
  std::string label;
  int32_t index;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << '\'' << c.label << "' row " << c.index; }

class FindSetTest : public testing::TestWithParam<FindCase> {
 protected:
  FindSetTest() {
    // AppendRow makes these rows 0 to 6 exactly as written, including the free row 2 and the row
    // of blanks 4.
    for (const char* label : {" Mixed Case ", "ABC", "", "abc", "   ", "tab\tx", "caf\xE9"}) {
      table_.AppendRow(label);
    }
  }
  SetTable table_;
};

TEST_P(FindSetTest, FirstRowWhoseLabelMatchesWithoutRegardToCaseAndOuterBlanks) {
  EXPECT_EQ(table_.FindSet(GetParam().label), GetParam().index);
}

// A label is cut at a CR, so "abc\rignored" searches for "ABC" and finds row 1 before row 3.
INSTANTIATE_TEST_SUITE_P(
    Labels, FindSetTest,
    testing::Values(FindCase{"mixed case", 0}, FindCase{"  MIXED CASE   ", 0},
                    FindCase{"mixedcase", -1}, FindCase{"abc", 1},  // the first of two
                    FindCase{"ab", -1}, FindCase{"abcd", -1}, FindCase{"", -1},
                    FindCase{"   ", -1},  // neither the free row nor the row of blanks
                    FindCase{"TAB\tX", 5}, FindCase{"tab x", -1}, FindCase{"CAF\xC9", 6},
                    FindCase{"abc\rignored", 1}),
    testing_support::PrintedName());

TEST(SetTable, FindSetSeesOnlyRowsInUse) {
  SetTable table;
  EXPECT_EQ(table.FindSet("A"), -1);
  table.AddSet("A");
  table.SetLabel(0, "");
  EXPECT_EQ(table.FindSet("A"), -1);
  table.AddSet("a");
  EXPECT_EQ(table.FindSet(" A"), 0);
}

}  // namespace
}  // namespace sets
