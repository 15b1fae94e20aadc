// The virtual table and the services the log window needs of the forms model: rows that move
// with their changes, the current row, the selection and the first row shown, navigation keys,
// scrolling; Ctrl shortcuts of menus; locked text boxes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms/headless_driver.h"

namespace forms {
namespace {

// Every cell's text names its own row and column, and each question is counted, so a test can tell
// whether the table asked at all.
class Numbered : public TableSource {
 public:
  std::string CellText(int row, int column) const override {
    ++asked;
    return std::to_string(row) + ":" + std::to_string(column);
  }
  // Mutable because CellText is const and still has to count.
  mutable int asked = 0;
};

class TableTest : public ::testing::Test {
 protected:
  // The form comes from the driver and the table from the form, so the members must stay declared
  // in that order: initialization follows the declarations, not this list.
  TableTest() : form(driver.System().CreateForm("F")), table(form.AddTable("T")) {
    table.SetSource(&source);
    table.SetColumns({{"A", 600}, {"B", 900}});
    // Ten rows a page: the header and ten rows of kTableRowHeight.
    table.Move(0, 0, 3000, 11 * kTableRowHeight);
    form.Show();
    // Stores what CurrentRow answers inside the handler, not the argument, so the recorded values
    // also show that the table has already changed when it reports.
    table.RowChange = [this](int) { rowChanges.push_back(table.CurrentRow()); };
    table.Navigated = [this](int, TableKey key) { keys.push_back(key); };
    table.Scroll = [this](int) { ++scrolls; };
  }

  HeadlessDriver driver;
  Numbered source;
  Form& form;
  Table& table;
  std::vector<int> rowChanges;
  std::vector<TableKey> keys;
  int scrolls = 0;
};

TEST_F(TableTest, ThePageIsMeasuredFromTheHeightUntilAViewMeasuresIt) {
  EXPECT_EQ(table.VisibleRows(), 10);
  // A count measured by a view replaces the one worked out from the height.
  table.SetVisibleRowsFromView(25);
  EXPECT_EQ(table.VisibleRows(), 25);
  EXPECT_EQ(source.asked, 0) << "the model never asks for cell texts itself";
}

TEST_F(TableTest, RowsThatLeaveAtTheFrontTakeTheCurrentRowAndTopAlong) {
  table.ResetRows(100);
  table.SetCurrentRow(50);
  // Extending moves the current row to 55 and leaves the anchor at 50, which gives the shift below
  // two different rows to carry.
  table.SetCurrentRow(55, true);
  table.SetTopRow(45);
  rowChanges.clear();
  // Twenty rows leave and thirty come: 100 - 20 + 30 = 110. Every kept place drops by 20, so 55
  // becomes 35, the anchor 50 becomes 30 and the top row 45 becomes 25.
  table.ShiftRows(20, 30);
  EXPECT_EQ(table.RowCount(), 110);
  EXPECT_EQ(table.CurrentRow(), 35);
  EXPECT_EQ(table.AnchorRow(), 30);
  EXPECT_EQ(table.SelectionFirst(), 30);
  EXPECT_EQ(table.SelectionLast(), 35);
  EXPECT_EQ(table.TopRow(), 25);
  EXPECT_EQ(table.LastRowsChange().kind, RowsChange::Kind::Shift);
  EXPECT_EQ(table.LastRowsChange().removedAtFront, 20);
  EXPECT_EQ(table.LastRowsChange().addedAtBack, 30);
  EXPECT_TRUE(rowChanges.empty()) << "the same row is current, only its place moved";
}

TEST_F(TableTest, ACurrentRowThatLeavesIsNoRow) {
  table.ResetRows(100);
  table.SetCurrentRow(5);
  rowChanges.clear();
  // Row 5 is among the ten that leave, so it has no new place and becomes -1. Unlike a mere shift
  // this is a real change, so RowChange is heard once.
  table.ShiftRows(10, 0);
  EXPECT_EQ(table.CurrentRow(), -1);
  EXPECT_EQ(table.SelectionFirst(), -1);
  EXPECT_EQ(rowChanges, std::vector<int>{-1});
}

TEST_F(TableTest, NewRowsStartWithNoCurrentRowAtTheTop) {
  table.ResetRows(100);
  table.SetCurrentRow(99);
  // Asserted because the reset below would prove nothing about the top row if the table had not
  // scrolled first.
  ASSERT_EQ(table.TopRow(), 90);
  table.ResetRows(7);
  EXPECT_EQ(table.CurrentRow(), -1);
  EXPECT_EQ(table.TopRow(), 0);
  EXPECT_EQ(table.LastRowsChange().kind, RowsChange::Kind::Reset);
}

TEST_F(TableTest, TheCurrentRowIsKeptInViewScrollingAsLittleAsNeeded) {
  table.ResetRows(1000);
  // With ten rows a page, row 15 comes in as the last one shown: 15 - 9 = 6 on top. Row 10 is then
  // already in view and scrolls nothing, while row 2 lies above and becomes the top itself. A top
  // of 5000 is cut to 1000 - 10 = 990.
  table.SetCurrentRow(15);
  EXPECT_EQ(table.TopRow(), 6);
  table.SetCurrentRow(10);
  EXPECT_EQ(table.TopRow(), 6);
  table.SetCurrentRow(2);
  EXPECT_EQ(table.TopRow(), 2);
  table.SetTopRow(5000);
  EXPECT_EQ(table.TopRow(), 990) << "the last page stays full";
}

struct KeyCase {
  const char* name;
  TableKey key;
  bool extend;
  // -1 leaves the table as the reset left it, with no current row.
  int from;
  int current;
  // Equals the current row after a plain key; with extend it stays where the selection began, so
  // Shift and Down from 10 give 11 with anchor 10.
  int anchor;
};

class TableKeyTest : public TableTest, public ::testing::WithParamInterface<KeyCase> {};

// A page key moves one row less than a page, from 10 to 19 with ten rows shown, and stops at the
// table's ends. Navigated is heard exactly once per key, even for Up on row 0, where nothing
// moves.
TEST_P(TableKeyTest, NavigationKeysMoveTheCurrentRow) {
  const KeyCase& c = GetParam();
  table.ResetRows(100);
  if (c.from >= 0) table.SetCurrentRow(c.from);
  table.SetFocus();
  driver.TableKey(c.key, c.extend);
  EXPECT_EQ(table.CurrentRow(), c.current);
  EXPECT_EQ(table.AnchorRow(), c.anchor);
  EXPECT_EQ(keys, std::vector<TableKey>{c.key});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TableKeyTest,
    ::testing::Values(KeyCase{"Down", TableKey::Down, false, 10, 11, 11},
                      KeyCase{"UpAtTheTop", TableKey::Up, false, 0, 0, 0},
                      KeyCase{"DownWithoutARow", TableKey::Down, false, -1, 0, 0},
                      KeyCase{"PageDown", TableKey::PageDown, false, 10, 19, 19},
                      KeyCase{"PageUpPastTheTop", TableKey::PageUp, false, 5, 0, 0},
                      KeyCase{"End", TableKey::End, false, 10, 99, 99},
                      KeyCase{"Home", TableKey::Home, false, 50, 0, 0},
                      KeyCase{"ShiftDownExtends", TableKey::Down, true, 10, 11, 10},
                      KeyCase{"ShiftEndExtends", TableKey::End, true, 10, 99, 10}),
    [](const auto& row) { return std::string(row.param.name); });

// With no rows there is nowhere to go and the current row stays -1, yet Navigated still fires.
TEST_F(TableTest, EndInAnEmptyTableIsStillHeard) {
  table.SetFocus();
  driver.TableKey(TableKey::End);
  EXPECT_EQ(table.CurrentRow(), -1);
  EXPECT_EQ(keys, std::vector<TableKey>{TableKey::End});
}

TEST_F(TableTest, ClicksAndScrollingAreTheOperators) {
  table.ResetRows(100);
  int clicks = 0;
  table.Click = [&](int) { ++clicks; };
  driver.ClickTableRow(table, 40);
  EXPECT_TRUE(table.HasFocus());
  EXPECT_EQ(table.CurrentRow(), 40);
  // The extending click keeps the first click's row 40 as the anchor and counts as a click like
  // the other.
  driver.ClickTableRow(table, 45, true);
  EXPECT_EQ(table.SelectionFirst(), 40);
  EXPECT_EQ(table.SelectionLast(), 45);
  EXPECT_EQ(clicks, 2);
  driver.ScrollTable(table, 70);
  EXPECT_EQ(table.TopRow(), 70);
  EXPECT_EQ(scrolls, 1);
  table.SetTopRow(10);  // from code: nobody scrolled
  EXPECT_EQ(scrolls, 1);
}

TEST_F(TableTest, ADisabledTableTakesNoInput) {
  table.ResetRows(100);
  table.SetEnabled(false);
  driver.ClickTableRow(table, 40);
  driver.ScrollTable(table, 70);
  EXPECT_EQ(table.CurrentRow(), -1);
  EXPECT_EQ(table.TopRow(), 0);
  EXPECT_EQ(scrolls, 0);
}

// --- Menus: check items and shortcuts -----------------------------------------------------------

class MenuShortcutTest : public ::testing::Test {
 protected:
  // The two items are created under the edit menu, so edit must stay declared before them.
  MenuShortcutTest()
      : form(driver.System().CreateForm("F")),
        box(form.AddTextBox("Box")),
        button(form.AddButton("Button")),
        edit(form.AddMenu("menuEdit", "&Edit")),
        copy(form.AddMenuItem(edit, "menuCopy", "&Copy")),
        clear(form.AddMenuItem(edit, "menuClear", "C&lear")) {
    // A lower-case letter is kept as a capital, and Ctrl with 'l' finds 'L', so case matters
    // neither when setting a shortcut nor when pressing it.
    copy.SetShortcut('c');
    clear.SetShortcut('L');
    copy.Click = [this](int) { ran.push_back("copy"); };
    clear.Click = [this](int) { ran.push_back("clear"); };
    // KeyPress gets the control code, which for Ctrl+C is 3, C being the third letter.
    box.KeyPress = [this](int, int& code) { ran.push_back("box " + std::to_string(code)); };
    form.Show();
  }

  HeadlessDriver driver;
  Form& form;
  TextBox& box;
  CommandButton& button;
  MenuItem& edit;
  MenuItem& copy;
  MenuItem& clear;
  std::vector<std::string> ran;
};

TEST_F(MenuShortcutTest, CtrlLetterRunsTheItemButATextBoxKeepsItsEditingKeys) {
  EXPECT_EQ(copy.Shortcut(), 'C');
  button.SetFocus();
  driver.Ctrl('c');
  driver.Ctrl('l');
  box.SetFocus();
  driver.Ctrl('c');  // the box copies its own text
  // Ctrl+L is no editing key of the box, so it goes to the menu item, and the box's KeyPress does
  // not hear it.
  driver.Ctrl('l');
  EXPECT_EQ(ran, (std::vector<std::string>{"copy", "clear", "box 3", "clear"}));
}

TEST_F(MenuShortcutTest, NoShortcutRunsOnAFormThatIsNotActiveOrForADisabledItem) {
  button.SetFocus();
  clear.SetEnabled(false);
  driver.Ctrl('l');
  // The copy item is still enabled, so here only the hidden form can keep its shortcut from
  // running.
  form.Hide();
  driver.Ctrl('c');
  EXPECT_TRUE(ran.empty());
}

// --- Locked text boxes ------------------------------------------------------------------------

TEST(LockedTextBoxTest, ShowsTextFromCodeAndTakesOnlyTheSelectionFromTheOperator) {
  HeadlessDriver driver;
  Form& form = driver.System().CreateForm("F");
  TextBox& dump = form.AddTextBox("Dump", true);
  dump.SetLocked(true);
  dump.SetText("0000  41");
  form.Show();
  dump.SetFocus();
  driver.Type("x");
  driver.Key(kKeyBackspace);
  // The view hands over text and selection in one call; a locked box drops the text and takes the
  // start 1 and length 2.
  dump.SetTextFromView("changed", 1, 2);
  EXPECT_EQ(dump.Text(), "0000  41");
  EXPECT_EQ(dump.SelStart(), 1);
  EXPECT_EQ(dump.SelLength(), 2);
}

}  // namespace
}  // namespace forms
