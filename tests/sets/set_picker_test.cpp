// The set picker and the set editor driven as an operator drives them, on the headless window
// system, with the sets file in a temporary folder.

#include "sets/set_picker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_engine.h"
#include "platform/forms/headless_driver.h"
#include "sets/sets_file.h"
#include "sets/sets_menu_entry.h"
#include "settings/placement.h"
#include "support/temp_folder.h"

namespace sets {
namespace {

using forms::DefaultButton;
using forms::MessageButtons;
using forms::MessageResult;
using testing_support::TempFolder;

// The fixture wires a picker, an editor engine and a set table to a headless driver, so a test
// sends keys and clicks and then reads the forms, the table, the placement and the file's bytes.
// Sets come from the file through StartWith into the table, and go back to the file when the
// picker is left.
class SetPickerTest : public testing::Test {
 protected:
  SetPickerTest() {
    mainWindow_.AddMenu("MenuExit", "E&xit");
    AddSetsMenuEntry(mainWindow_, picker_);
    mainWindow_.Show();
  }
  void SetUp() override { ASSERT_TRUE(folder_.Created()); }

  // The sets file holds these bytes and start-up has read it.
  void StartWith(const std::string& bytes) {
    // The bytes are written before the load, and an outcome equal to a default FileResult means
    // success. A failed ASSERT in a helper ends that helper but not the test that called it.
    TempFolder::WriteBytes(path_, bytes);
    ASSERT_EQ(LoadSets(path_, table_), settings::FileResult());
  }
  // The operator chooses Sets on the main window's menu bar.
  void OpenPicker() {
    driver_.Alt('t');
    ASSERT_TRUE(picker_.KDZ_Pick().Visible());
  }
  // Gives the position in the sorted list, which is not the table row; the row is that position's
  // ItemData. The text must match exactly, blanks included, and -1 means no such row.
  int Position(const std::string& rowText) const {
    for (int position = 0; position < picker_.LB().ListCount(); ++position) {
      if (picker_.LB().List(position) == rowText) return position;
    }
    return -1;
  }
  void Select(const std::string& rowText) {
    const int position = Position(rowText);
    ASSERT_GE(position, 0) << rowText;
    driver_.ClickListRow(picker_.LB(), position);
  }
  // A command from the picker's Selection menu, by its access key.
  void Command(char accessKey) {
    // Alt with S opens the menu first; the access key then picks the command inside it.
    driver_.Alt('s');
    driver_.MenuKey(accessKey);
  }
  void NewSet(const std::string& answer) {
    // The answer has to be ready before the command runs, because the command itself shows the
    // prompt that takes it.
    driver_.AnswerInput(answer);
    Command('n');
  }
  // Button 0 saves, 1 quits and 2 deletes, matching the three words Route handles.
  void Action(int button) { driver_.Click(engine_.ActCMD()[button]); }
  forms::TextBox& LabelBox() const { return engine_.EditTB()[0]; }
  forms::TextBox& DataBox() const { return engine_.EditTB()[1]; }
  bool Editing() const { return engine_.KDZ_Edit().Visible(); }
  // While a set is edited the picker stays visible but disabled, so visibility alone does not tell
  // that the operator is back in the list.
  bool Picking() const {
    return picker_.KDZ_Pick().Visible() && picker_.KDZ_Pick().Enabled() && !Editing();
  }
  bool FileExists() const { return std::filesystem::exists(path_); }
  std::string FileBytes() const { return TempFolder::ReadBytes(path_); }
  const forms::HeadlessDriver::Shown& LastDialog() const { return driver_.DialogsShown().back(); }

  // The router's part for the sets: the set editor's three words.
  void Route(const std::string& word) {
    // Recorded before the kind is checked, so words_ also shows words that reach no picker method.
    words_.push_back(word);
    // Opening the picker sets EditorKind to the sets; a word sent while another kind is being
    // edited must not change a set.
    if (placement_.EditorKind != settings::kSetsKind) return;
    if (word == "Save") picker_.SaveSet();
    if (word == "Quit") picker_.QuitSet();
    if (word == "Delete") picker_.DeleteSet();
  }

  // The members are built in this order and depend on it: path_ needs folder_, engine_ and
  // mainWindow_ need driver_, and picker_ needs driver_, engine_, placement_ and table_.
  TempFolder folder_;
  std::string path_ = folder_.Path("DS.dat");
  forms::HeadlessDriver driver_;
  settings::Placement placement_;
  SetTable table_;
  std::vector<std::string> words_;
  // The lambda uses picker_, which is built after the engine, so no word may arrive until the
  // fixture is complete.
  editor::EditorEngine engine_{driver_.System(), [this](const std::string& w) { Route(w); }};
  forms::Form& mainWindow_ = driver_.System().CreateForm("MainUI");
  // path_ is read anew when the picker asks for the file, so a test can redirect the next write by
  // assigning path_.
  SetPicker picker_{driver_.System(), engine_, placement_, table_,
                    PickerHost{.MainDisable = [this] { mainWindow_.SetEnabled(false); },
                               .MainEnable =
                                   [this] {
                                     mainWindow_.SetEnabled(true);
                                     mainWindow_.Show();
                                   },
                               .SetsFilePath = [this] { return path_; }}};
};

// Loads as four rows: 0 is "zed", 1 is "ALPHA" with 25, 2 is free because its label is empty, and
// 3 is "Bravo " with its blank kept. A save would drop the bare LABEL line and rewrite the
// lower-case key and the comma, so these bytes reveal whether the file was written again.
const char kAlphaBravo[] =
    "LABEL\tzed\r\n"
    "LABEL\tALPHA\r\n"
    "DATA\t 25 \r\n"
    "LABEL\r\n"
    "label,Bravo \r\n";

// --- Entering and leaving ----------------------------------------------------------------------

TEST_F(SetPickerTest, TheMenuEntryDisablesTheMainWindowAndListsTheSetsByLabel) {
  StartWith(kAlphaBravo);
  placement_.PlacementTable[settings::kSetsKind].PickerLeft = 2000;
  placement_.PlacementTable[settings::kSetsKind].PickerWidth = 6000;
  OpenPicker();

  EXPECT_EQ(placement_.EditorKind, settings::kSetsKind);
  EXPECT_FALSE(mainWindow_.Enabled());
  EXPECT_EQ(picker_.KDZ_Pick().Left(), 2000);
  EXPECT_EQ(picker_.KDZ_Pick().Width(), 6000);
  EXPECT_EQ(picker_.LB().Width(), picker_.KDZ_Pick().ScaleWidth() - 240);
  EXPECT_EQ(picker_.HeadLBL().Caption(), kPickerHeading);
  ASSERT_EQ(picker_.LB().ListCount(), 3);  // the free row has none
  // Pairs of row text and table row. Sorting by label puts table rows 1, 3 and 0 in that order, so
  // the ItemData is what leads back to the set.
  const std::vector<std::pair<std::string, int32_t>> rows{
      {"ALPHA = 25", 1}, {"Bravo ", 3}, {"zed", 0}};
  for (int position = 0; position < 3; ++position) {
    EXPECT_EQ(picker_.LB().List(position), rows[position].first);
    EXPECT_EQ(picker_.LB().ItemData(position), rows[position].second);
  }
  EXPECT_EQ(picker_.LB().ListIndex(), -1);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(picker_.menuAct()[k].Caption(), kPickerCommands[k]);
    EXPECT_TRUE(picker_.menuAct()[k].Visible());
  }
  EXPECT_TRUE(picker_.LB().HasFocus());
}

TEST_F(SetPickerTest, EscInTheListAndClosingTheWindowLeaveThePickerWhichIsOnlyHidden) {
  StartWith(kAlphaBravo);
  for (const bool byEsc : {true, false}) {
    OpenPicker();
    picker_.KDZ_Pick().Move(1000, 1100, 5000, 4000);
    if (byEsc) {
      driver_.Esc();
    } else {
      driver_.Close(picker_.KDZ_Pick());
    }
    EXPECT_FALSE(picker_.KDZ_Pick().Visible()) << byEsc;
    EXPECT_TRUE(picker_.KDZ_Pick().Loaded()) << byEsc;
    EXPECT_TRUE(mainWindow_.Enabled()) << byEsc;
    EXPECT_EQ(placement_.PlacementTable[settings::kSetsKind].PickerWidth, 5000) << byEsc;
    EXPECT_EQ(placement_.PlacementTable[settings::kSetsKind].PickerTop, 1100) << byEsc;
  }
  EXPECT_TRUE(driver_.DialogsShown().empty());
}

TEST_F(SetPickerTest, LeavingWithoutAChangeWritesNothingAndAfterOneEveryExitWrites) {
  StartWith(kAlphaBravo);
  OpenPicker();
  driver_.Esc();
  EXPECT_EQ(FileBytes(), kAlphaBravo);  // not even rewritten in the program's own form

  OpenPicker();
  NewSet("c");
  // Quitting the editor does not take back the new set: New has already stored it and marked the
  // table as changed.
  Action(1);  // Quit
  driver_.ClickMenu(picker_.menuExit());
  // C fills the free row 2, so it comes before Bravo; the file follows table order, not the sorted
  // list.
  const std::string written =
      "LABEL\tzed\r\nLABEL\tALPHA\r\nDATA\t 25 \r\nLABEL\tC\r\nLABEL\tBravo \r\n";
  EXPECT_EQ(FileBytes(), written);

  // With the file gone, its return proves that this exit wrote it.
  std::filesystem::remove(path_);
  OpenPicker();
  driver_.Esc();  // nothing changed this time, but the sets are written again
  EXPECT_EQ(FileBytes(), written);
}

TEST_F(SetPickerTest, AFailedWriteIsShownNamingTheFileAndTheSetsStayInMemory) {
  StartWith(kAlphaBravo);
  OpenPicker();
  NewSet("c");
  Action(0);
  const std::string readable = path_;
  // The folder does not exist, so the write fails; path_ must change before the exit that asks for
  // it.
  path_ = folder_.Path("missing/DS.dat");
  driver_.Esc();

  ASSERT_EQ(driver_.DialogsShown().size(), 2u);
  EXPECT_EQ(LastDialog().text, "Could Not Save " + path_ + ".");
  EXPECT_EQ(LastDialog().title, kSaveSetsTitle);
  EXPECT_EQ(LastDialog().buttons, MessageButtons::Ok);
  EXPECT_FALSE(picker_.KDZ_Pick().Visible());
  EXPECT_TRUE(mainWindow_.Enabled());
  EXPECT_EQ(table_.SetCount(), 4);
  EXPECT_EQ(table_[2].Label, "C");  // the free row was reused
  // The failed write leaves the table marked, which is why the exit below writes it with no
  // further change.
  EXPECT_TRUE(table_.SetsDirty());
  EXPECT_EQ(TempFolder::ReadBytes(readable), kAlphaBravo);

  path_ = readable;
  OpenPicker();
  driver_.Esc();
  EXPECT_EQ(FileBytes(),
            "LABEL\tzed\r\nLABEL\tALPHA\r\nDATA\t 25 \r\nLABEL\tC\r\nLABEL\tBravo \r\n");
}

// --- The list's keys and size ------------------------------------------------------------------

class ListActionTest : public SetPickerTest, public testing::WithParamInterface<bool> {
 protected:
  // Both ways must run the command in the first menu item: a click and Enter when the parameter is
  // true, a double click when it is false.
  void RunFirstCommandOn(const std::string& rowText) {
    const int position = Position(rowText);
    if (GetParam()) {
      driver_.ClickListRow(picker_.LB(), position);
      driver_.Enter();
    } else {
      driver_.DblClickListRow(picker_.LB(), position);
    }
  }
};

TEST_P(ListActionTest, RunsTheFirstCommandOnTheRowsSetByItsItemData) {
  StartWith(kAlphaBravo);
  OpenPicker();
  RunFirstCommandOn("ALPHA = 25");  // first in the list, row 1 of the table
  ASSERT_TRUE(Editing());
  EXPECT_EQ(picker_.CurrentSet(), 1);
  EXPECT_EQ(engine_.KDZ_Edit().Caption(), "Editing Set Label ALPHA:");
  EXPECT_EQ(LabelBox().Text(), "ALPHA");
  EXPECT_EQ(DataBox().Text(), "25");
  EXPECT_TRUE(DataBox().HasFocus());
  EXPECT_TRUE(picker_.KDZ_Pick().Visible());
  EXPECT_FALSE(picker_.KDZ_Pick().Enabled());
}

TEST_P(ListActionTest, DoesNothingWhenTheFirstItemIsNoCommand) {
  StartWith(kAlphaBravo);
  OpenPicker();
  // The action is chosen by the caption, and "Action1" names no command, so neither way opens the
  // editor or shows a message.
  picker_.menuAct()[0].SetCaption("Action1");
  RunFirstCommandOn("zed");
  EXPECT_TRUE(Picking());
  EXPECT_TRUE(driver_.DialogsShown().empty());
}

TEST_P(ListActionTest, TakesTheFirstCaptionInAnyLetterCaseButOtherwiseExactly) {
  StartWith(kAlphaBravo);
  OpenPicker();
  // The blank after the word spoils the match: ampersands are dropped and letter case is ignored,
  // but blanks count.
  picker_.menuAct()[0].SetCaption("&Edit ");
  RunFirstCommandOn("zed");
  EXPECT_TRUE(Picking());
  // Without its ampersands this reads "EDIT", which matches.
  picker_.menuAct()[0].SetCaption("E&D&IT");
  RunFirstCommandOn("zed");
  ASSERT_TRUE(Editing());
  EXPECT_EQ(picker_.CurrentSet(), 0);
}

INSTANTIATE_TEST_SUITE_P(EnterOrDoubleClick, ListActionTest, testing::Bool(),
                         [](const auto& param) { return param.param ? "Enter" : "DoubleClick"; });

TEST_F(SetPickerTest, TheListFollowsTheWindowExceptInADimensionOf1000TwipsOrLess) {
  OpenPicker();
  forms::Form& form = picker_.KDZ_Pick();
  // Resize takes the outer size, so adding the frame gives a client area of 6000 by 5000 twips.
  driver_.Resize(form, 6000 + form.FrameWidth(), 5000 + form.FrameHeight());
  // 6000 less 240 for the side margins is 5760; 5000 less 360 above the list and 120 below is
  // 4520.
  EXPECT_EQ(picker_.LB().Width(), 5760);
  EXPECT_EQ(picker_.LB().Height(), 4520);

  // A height of exactly 1000 still counts as too small, so the list keeps 4520 while its width
  // follows to 3000 - 240 = 2760.
  driver_.Resize(form, 3000 + form.FrameWidth(), 1000 + form.FrameHeight());
  EXPECT_EQ(picker_.LB().Width(), 2760);
  EXPECT_EQ(picker_.LB().Height(), 4520);
  // Now the width is too small and the list keeps 2760, while 1001 is just enough for the height:
  // 1001 - 480 = 521.
  driver_.Resize(form, 900 + form.FrameWidth(), 1001 + form.FrameHeight());
  EXPECT_EQ(picker_.LB().Width(), 2760);
  EXPECT_EQ(picker_.LB().Height(), 521);
  EXPECT_EQ(picker_.LB().Left(), 120);
  EXPECT_EQ(picker_.LB().Top(), 360);
}

// What the picker keeps whole is the list with its margins and the heading: a window whose list
// follows it needs no scrolling; one so small that the list keeps a side scrolls over the list.
TEST_F(SetPickerTest, TheClientAreaItKeepsWholeHoldsTheListAndItsHeading) {
  OpenPicker();
  forms::Form& form = picker_.KDZ_Pick();
  // The list is 240 narrower and 480 lower than the client area, so adding the margins back gives
  // that area exactly.
  EXPECT_EQ(form.ContentMinimumWidth(), form.ScaleWidth());
  EXPECT_EQ(form.ContentMinimumHeight(), form.ScaleHeight());
  // Both sides are under the limit, so the list keeps its earlier size and the minimum comes from
  // that size instead of the window's.
  driver_.Resize(form, 900 + form.FrameWidth(), 800 + form.FrameHeight());
  EXPECT_EQ(form.ContentMinimumWidth(), 120 + picker_.LB().Width() + 120);
  EXPECT_EQ(form.ContentMinimumHeight(), 360 + picker_.LB().Height() + 120);
  EXPECT_GE(form.ContentMinimumWidth(),
            picker_.HeadLBL().Left() + form.TextWidth(picker_.HeadLBL().Caption()));
}

// --- New, copy, find, edit ---------------------------------------------------------------------

TEST_F(SetPickerTest, NewStoresTheTrimmedCapitalsAndOpensTheEditorOnTheDataBox) {
  OpenPicker();
  NewSet("  abc ");
  ASSERT_EQ(driver_.DialogsShown().size(), 1u);
  EXPECT_TRUE(LastDialog().isInput);
  EXPECT_EQ(LastDialog().text, "New Set Label:");
  EXPECT_EQ(LastDialog().title, "New Set");
  EXPECT_EQ(LastDialog().defaultText, "");

  ASSERT_EQ(table_.SetCount(), 1);
  EXPECT_EQ(table_[0], (SetEntry{"ABC", 0}));
  // The set is stored and marked before anything is saved in the editor.
  EXPECT_TRUE(table_.SetsDirty());
  ASSERT_EQ(picker_.LB().ListCount(), 1);
  EXPECT_EQ(picker_.LB().List(0), "ABC");
  EXPECT_EQ(picker_.LB().ItemData(0), 0);
  ASSERT_TRUE(Editing());
  EXPECT_EQ(engine_.KDZ_Edit().Caption(), "Editing Set Label ABC:");
  EXPECT_TRUE(DataBox().HasFocus());
  EXPECT_EQ(DataBox().Text(), "");
  EXPECT_FALSE(LabelBox().Enabled());
  EXPECT_EQ(engine_.EditLBL()[0].Caption(), "Label");
  EXPECT_EQ(engine_.EditLBL()[1].Caption(), "Data");
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(engine_.ActCMD()[k].Visible());
  EXPECT_EQ(engine_.menuAct()[2].Caption(), "&Delete");
}

TEST_F(SetPickerTest, NewWithALabelInUseInAnotherCaseIsToldAndAddsNothing) {
  StartWith("LABEL\t abc\r\n");
  OpenPicker();
  // The stored label is " abc" in lower case; the lookup ignores case and outer blanks, so "ABC"
  // counts as taken.
  NewSet("ABC");
  ASSERT_EQ(driver_.DialogsShown().size(), 2u);
  EXPECT_EQ(LastDialog().text, "Set Label Already Exists.");
  EXPECT_EQ(LastDialog().title, "New Set");
  EXPECT_EQ(LastDialog().buttons, MessageButtons::Ok);
  EXPECT_EQ(table_.SetCount(), 1);
  EXPECT_FALSE(table_.SetsDirty());
  EXPECT_TRUE(Picking());
}

TEST_F(SetPickerTest, NewThenQuitAsksNothingAndTheSetIsWrittenAsALabelLine) {
  OpenPicker();
  NewSet("new");
  Action(1);
  EXPECT_TRUE(Picking());
  EXPECT_EQ(driver_.DialogsShown().size(), 1u);  // the prompt only
  EXPECT_EQ(words_, std::vector<std::string>{"Quit"});
  driver_.Esc();
  EXPECT_EQ(FileBytes(), "LABEL\tNEW\r\n");
}

TEST_F(SetPickerTest, CopyTakesTheDataOfTheSelectedSetUnderTheNewLabel) {
  StartWith(kAlphaBravo);
  OpenPicker();
  Select("ALPHA = 25");
  driver_.AnswerInput(" b");
  Command('c');
  ASSERT_TRUE(Editing());
  const int32_t copy = picker_.CurrentSet();
  EXPECT_EQ(copy, 2);  // the free row
  EXPECT_EQ(table_[copy], (SetEntry{"B", 25}));
  EXPECT_EQ(table_[1], (SetEntry{"ALPHA", 25}));
  EXPECT_EQ(DataBox().Text(), "25");
  EXPECT_EQ(picker_.LB().List(Position("B = 25")), "B = 25");
  EXPECT_EQ(picker_.LB().ItemData(Position("B = 25")), copy);
  EXPECT_EQ(picker_.LB().ListCount(), 4);
}

TEST_F(SetPickerTest, FindOpensTheSetWithoutRegardToCaseAndBlanksAndKeepsTheSelection) {
  StartWith(kAlphaBravo);
  OpenPicker();
  Select("zed");
  driver_.AnswerInput("  bravo  ");
  Command('f');
  EXPECT_EQ(LastDialog().text, "Find Set Label:");
  EXPECT_EQ(LastDialog().title, "Find Set");
  ASSERT_TRUE(Editing());
  EXPECT_EQ(picker_.CurrentSet(), 3);
  // The caption uses the stored label with its closing blank, not the text typed into the prompt.
  EXPECT_EQ(engine_.KDZ_Edit().Caption(), "Editing Set Label Bravo :");
  // Find opens row 3 of the table without moving the selection, so CurrentSet and the selected row
  // can differ.
  EXPECT_EQ(picker_.LB().ListIndex(), Position("zed"));

  Action(1);
  driver_.AnswerInput("charlie");
  Command('f');
  EXPECT_TRUE(Picking());  // not found: nothing shown but the prompt
  EXPECT_EQ(driver_.DialogsShown().size(), 2u);
}

TEST_F(SetPickerTest, EditAndCopyWithoutASelectedRowAskNothing) {
  StartWith(kAlphaBravo);
  OpenPicker();
  // Opening leaves ListIndex at -1, and both commands stop there; with a row selected, Copy would
  // ask for a label.
  Command('e');
  Command('c');
  EXPECT_TRUE(Picking());
  EXPECT_TRUE(driver_.DialogsShown().empty());
}

// A cancelled, empty or blank answer ends the command with nothing changed and nothing shown.
struct NoAnswer {
  const char* name;
  char command;
  std::optional<std::string> answer;
};

class NoAnswerTest : public SetPickerTest, public testing::WithParamInterface<NoAnswer> {};

TEST_P(NoAnswerTest, ChangesNothing) {
  StartWith(kAlphaBravo);
  OpenPicker();
  // Copy needs a selected row to reach its prompt, and the test expects exactly one prompt.
  Select("zed");
  driver_.AnswerInput(GetParam().answer);
  Command(GetParam().command);
  EXPECT_TRUE(Picking());
  EXPECT_EQ(driver_.DialogsShown().size(), 1u);
  EXPECT_EQ(table_.SetCount(), 4);
  EXPECT_FALSE(table_.SetsDirty());
  EXPECT_EQ(picker_.LB().ListCount(), 3);
}

// An absent answer stands for a cancelled prompt, an empty or blank one for a confirmed prompt
// with no usable label; all must end the same way.
INSTANTIATE_TEST_SUITE_P(
    Prompts, NoAnswerTest,
    testing::Values(NoAnswer{"NewCancelled", 'n', std::nullopt}, NoAnswer{"NewEmpty", 'n', ""},
                    NoAnswer{"NewBlank", 'n', "   "}, NoAnswer{"CopyCancelled", 'c', std::nullopt},
                    NoAnswer{"CopyBlank", 'c', " "}, NoAnswer{"FindCancelled", 'f', std::nullopt},
                    NoAnswer{"FindBlank", 'f', "  "}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Save, Quit, Delete ------------------------------------------------------------------------

TEST_F(SetPickerTest, SaveWithoutAChangeOnlyReturnsToThePicker) {
  StartWith(kAlphaBravo);
  OpenPicker();
  engine_.KDZ_Edit().Move(500, 600, 5100, 4100);
  driver_.DblClickListRow(picker_.LB(), Position("ALPHA = 25"));
  DataBox().SetText("025");  // reads as the same number
  Action(0);
  EXPECT_TRUE(Picking());
  EXPECT_FALSE(table_.SetsDirty());
  EXPECT_EQ(table_[1], (SetEntry{"ALPHA", 25}));
  EXPECT_EQ(placement_.PlacementTable[settings::kSetsKind].EditorWidth, 5100);
  EXPECT_EQ(placement_.PlacementTable[settings::kSetsKind].EditorTop, 600);
  driver_.Esc();
  EXPECT_EQ(FileBytes(), kAlphaBravo);
}

TEST_F(SetPickerTest, SaveAfterAChangeStoresTheDataAndKeepsTheRowInItsPlace) {
  StartWith(kAlphaBravo);
  OpenPicker();
  driver_.DblClickListRow(picker_.LB(), 0);
  // Typing replaces the 25 that was in the box: the result is 30, not 2530.
  driver_.Type("30");
  Action(0);
  EXPECT_TRUE(Picking());
  EXPECT_TRUE(table_.SetsDirty());
  EXPECT_EQ(table_[1], (SetEntry{"ALPHA", 30}));
  EXPECT_EQ(picker_.LB().List(0), "ALPHA = 30");
  EXPECT_EQ(picker_.LB().ItemData(0), 1);
  EXPECT_EQ(picker_.LB().ListCount(), 3);

  driver_.DblClickListRow(picker_.LB(), 0);
  // An empty box stores zero, so the row loses its " = 30" and the file gets no DATA line.
  DataBox().SetText("");
  Action(0);
  EXPECT_EQ(picker_.LB().List(0), "ALPHA");
  driver_.Esc();
  EXPECT_EQ(FileBytes(), "LABEL\tzed\r\nLABEL\tALPHA\r\nLABEL\tBravo \r\n");
}

TEST_F(SetPickerTest, QuitAfterAChangeAsksWithTheLabelAndNoKeepsTheEditorOpen) {
  StartWith(kAlphaBravo);
  OpenPicker();
  driver_.DblClickListRow(picker_.LB(), Position("ALPHA = 25"));
  driver_.Type("30");
  driver_.AnswerMessage(MessageResult::No);
  // Esc in the editor takes the Quit path, as closing its window does below; both must ask before
  // dropping a change.
  driver_.Esc();
  ASSERT_EQ(driver_.DialogsShown().size(), 1u);
  EXPECT_EQ(LastDialog().text, "Abandon Changes to Set ALPHA?");
  EXPECT_EQ(LastDialog().title, "Confirm Abandon");
  EXPECT_EQ(LastDialog().buttons, MessageButtons::YesNo);
  EXPECT_EQ(LastDialog().defaultButton, DefaultButton::First);
  EXPECT_TRUE(Editing());
  EXPECT_EQ(DataBox().Text(), "30");

  driver_.AnswerMessage(MessageResult::Yes);
  driver_.Close(engine_.KDZ_Edit());
  EXPECT_TRUE(Picking());
  EXPECT_EQ(table_[1], (SetEntry{"ALPHA", 25}));
  EXPECT_FALSE(table_.SetsDirty());
}

TEST_F(SetPickerTest, DeleteAnsweredNoKeepsTheEditorOpenAndYesFreesTheRowForTheNextNew) {
  StartWith(kAlphaBravo);
  OpenPicker();
  driver_.DblClickListRow(picker_.LB(), Position("ALPHA = 25"));
  driver_.AnswerMessage(MessageResult::No);
  Action(2);
  EXPECT_EQ(LastDialog().text, "Delete Set ALPHA?");
  EXPECT_EQ(LastDialog().title, "Confirm Delete");
  EXPECT_EQ(LastDialog().buttons, MessageButtons::YesNo);
  EXPECT_EQ(LastDialog().defaultButton, DefaultButton::First);
  EXPECT_TRUE(Editing());
  EXPECT_FALSE(table_.SetsDirty());

  driver_.AnswerMessage(MessageResult::Yes);
  Action(2);
  EXPECT_TRUE(Picking());
  // A deleted set loses just its label; the 25 stays until AddSet reuses the row and sets it to
  // zero.
  EXPECT_EQ(table_[1], (SetEntry{"", 25}));
  EXPECT_EQ(Position("ALPHA = 25"), -1);
  EXPECT_EQ(picker_.LB().ListCount(), 2);

  NewSet("delta");  // the deleted set's row comes before the one freed in the file
  Action(0);
  NewSet("echo");
  Action(0);
  EXPECT_EQ(table_[1], (SetEntry{"DELTA", 0}));
  EXPECT_EQ(table_[2].Label, "ECHO");
  EXPECT_EQ(picker_.LB().ItemData(Position("DELTA")), 1);
  driver_.Esc();
  EXPECT_EQ(FileBytes(), "LABEL\tzed\r\nLABEL\tDELTA\r\nLABEL\tECHO\r\nLABEL\tBravo \r\n");
}

TEST_F(SetPickerTest, TabGoesFromTheDataBoxThroughTheButtonsPastTheDisabledLabelBox) {
  OpenPicker();
  NewSet("x");
  // Buttons 0, 1 and 2 take the focus in turn, and the next Tab returns to the Data box because
  // the disabled Label box is passed over.
  for (int button = 0; button < 3; ++button) {
    driver_.Tab();
    EXPECT_TRUE(engine_.ActCMD()[button].HasFocus()) << button;
  }
  driver_.Tab();
  EXPECT_TRUE(DataBox().HasFocus());
}

TEST_F(SetPickerTest, TheSetEditorFormTakesExtraActionsInPlaceOfItsOwn) {
  picker_.BuildSetEditorForm({"&Keep"});
  EXPECT_EQ(engine_.menuAct()[0].Caption(), "&Keep");
  // The button shows the caption without the ampersand that marks the menu item's access key.
  EXPECT_EQ(engine_.ActCMD()[0].Caption(), "Keep");
  EXPECT_FALSE(engine_.ActCMD()[1].Visible());
  EXPECT_FALSE(engine_.ActCMD()[2].Visible());
  EXPECT_EQ(engine_.FieldCount(), 2);
}

TEST_F(SetPickerTest, TheSetEditorRemembersItsOwnPlaceApartFromTheSystemSetup) {
  placement_.PlacementTable[settings::kSetsKind].EditorLeft = 3000;
  placement_.PlacementTable[settings::kSystemSetupKind].EditorLeft = 100;
  OpenPicker();
  NewSet("x");
  EXPECT_EQ(engine_.KDZ_Edit().Left(), 3000);
  // Moved while open: Quit must record the form's present place, not the one it was opened with.
  engine_.KDZ_Edit().SetLeft(3500);
  Action(1);
  EXPECT_EQ(placement_.PlacementTable[settings::kSetsKind].EditorLeft, 3500);
  EXPECT_EQ(placement_.PlacementTable[settings::kSystemSetupKind].EditorLeft, 100);
}

}  // namespace
}  // namespace sets
