/*
 * Checks how an action shows up both as a File menu item and as a button, and which word a click
 * or an access key sends. The tests set actions through Build or directly on the engine, then read
 * back the captions that are visible or the words the engine reported. Only visible captions are
 * compared, because items and buttons of an earlier form stay in place hidden. There are three
 * buttons, so a fourth action can be reached through the menu alone.
 */
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace editor::testing {
namespace {

std::vector<std::string> VisibleMenu(const EditorEngine& engine) {
  std::vector<std::string> captions;
  for (const forms::MenuItem* item : engine.menuFile().Items()) {
    if (item->Visible()) captions.push_back(item->Caption());
  }
  return captions;
}

std::vector<std::string> VisibleButtons(const EditorEngine& engine) {
  std::vector<std::string> captions;
  // The button array ends at index 2, however many actions the menu holds.
  for (int k = 0; k <= 2; ++k) {
    if (engine.ActCMD()[k].Visible()) captions.push_back(engine.ActCMD()[k].Caption());
  }
  return captions;
}

TEST_F(EditorTest, SaveAndQuitThenDeleteGiveTheStandardActions) {
  Build({Above(KindText, "Label")});
  EXPECT_EQ(VisibleMenu(engine), (std::vector<std::string>{"&Save", "&Quit"}));
  EXPECT_EQ(VisibleButtons(engine), (std::vector<std::string>{"Save", "Quit"}));
  engine.AddDeleteAction();
  EXPECT_EQ(VisibleMenu(engine), (std::vector<std::string>{"&Save", "&Quit", "&Delete"}));
  EXPECT_EQ(VisibleButtons(engine), (std::vector<std::string>{"Save", "Quit", "Delete"}));
}

TEST_F(EditorTest, ClearActionsLeavesButtonZeroEmptyAndMenuItemZeroAsItWas) {
  Build({Above(KindText, "Label")}, {"&Apply", "&Quit", "&Delete", "&More"});
  // EditorReset leaves the actions alone, so the changes below are the work of ClearActions.
  engine.EditorReset();
  engine.ClearActions();
  EXPECT_EQ(VisibleMenu(engine), (std::vector<std::string>{"&Apply"}));
  EXPECT_EQ(VisibleButtons(engine), (std::vector<std::string>{""}));
  EXPECT_EQ(engine.ActCMD()[1].Caption(), "");
  EXPECT_EQ(engine.ActCMD()[2].Caption(), "");
}

TEST_F(EditorTest, ClicksSendTheMenuCaptionWithoutAmpersands) {
  // Every ampersand goes, not just the first: S&a&ve becomes Save on the button and in the word
  // sent.
  Build({Above(KindText, "Label")}, {"&Go", "S&a&ve", "Plain"});
  ShowForm();
  EXPECT_EQ(VisibleButtons(engine), (std::vector<std::string>{"Go", "Save", "Plain"}));
  // Menu item 0 and button 0 belong to one action, which is why Go arrives twice.
  driver.ClickMenu(engine.menuAct()[0]);
  driver.Click(engine.ActCMD()[0]);
  driver.Click(engine.ActCMD()[1]);
  driver.ClickMenu(engine.menuAct()[2]);
  EXPECT_EQ(words, (std::vector<std::string>{"Go", "Go", "Save", "Plain"}));
}

TEST_F(EditorTest, AButtonSendsTheWordOfItsMenuItemWhateverItsOwnCaption) {
  Build({Above(KindText, "Label")});
  ShowForm();
  // Only the button's caption changes; the word still comes from menu item 1, &Quit.
  engine.ActCMD()[1].SetCaption("Leave");
  driver.Click(engine.ActCMD()[1]);
  EXPECT_EQ(words, (std::vector<std::string>{"Quit"}));
}

TEST_F(EditorTest, FourActionsGiveThreeButtonsAndFourMenuItems) {
  Build({Above(KindText, "Label")}, {"&Save", "&Quit", "&Delete", "&Export"});
  ShowForm();
  EXPECT_EQ(VisibleMenu(engine),
            (std::vector<std::string>{"&Save", "&Quit", "&Delete", "&Export"}));
  EXPECT_EQ(VisibleButtons(engine), (std::vector<std::string>{"Save", "Quit", "Delete"}));
  driver.Alt('F');
  driver.MenuKey('E');
  EXPECT_EQ(words, (std::vector<std::string>{"Export"}));

  // A later form with two actions hides the rest again.
  Build({Above(KindText, "Label")});
  EXPECT_EQ(VisibleMenu(engine), (std::vector<std::string>{"&Save", "&Quit"}));
  EXPECT_EQ(VisibleButtons(engine), (std::vector<std::string>{"Save", "Quit"}));
}

TEST_F(EditorTest, AltFOpensTheFileMenuAndItsAccessKeysRunTheActions) {
  Build({Above(KindText, "Label")});
  engine.AddDeleteAction();
  ShowForm();
  // The letters come in both cases, and the menu is opened anew before each access key.
  driver.Alt('f');
  driver.MenuKey('s');
  driver.Alt('F');
  driver.MenuKey('D');
  driver.Alt('F');
  driver.MenuKey('Q');
  EXPECT_EQ(words, (std::vector<std::string>{"Save", "Delete", "Quit"}));
}

TEST_F(EditorTest, AMissingItemBelowTheMenusLastOneIsCreatedWhenItsActionIsAdded) {
  engine.EditorReset();
  engine.ClearActions();
  // Item 2 is created first, yet item 1 ends up before it in the menu. Item 0 still shows its
  // design caption, since no action was set on it.
  engine.AddAction(2, "&Two");  // item 1 does not exist yet
  engine.AddAction(1, "&One");
  EXPECT_EQ(VisibleMenu(engine), (std::vector<std::string>{"Action1", "&One", "&Two"}));
}

}  // namespace
}  // namespace editor::testing
