// Where the editor's action words go, by editor kind: the system setup's Save and Quit, the set
// editor's three procedures once plugged in, and nothing for every other word or kind.

#include "setup/editor_action_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/setup_copy.h"

namespace setup {
namespace {

using testing_support::SetupCopy;

// One row is an editor kind, a word and the one outcome expected. The name ends up in the test's
// name, so gtest needs it unique and made of letters, digits and underscores.
struct RouteCase {
  const char* name;
  int16_t kind;
  const char* word;
  const char* reached;  // "closed": the system setup closed; a set procedure; "" nothing
};

class RouterTest : public ::testing::TestWithParam<RouteCase> {
 protected:
  // The routing tests begin with the system setup open and a set editor plugged in whose
  // procedures just record their names, so a call that goes astray shows up in reached.
  void SetUp() override {
    ASSERT_TRUE(copy.application.Start());
    copy.OpenByKeys();
    ASSERT_TRUE(copy.Editor().Visible());
    copy.router.PlugSetEditor({[this] { reached.push_back("SaveSet"); },
                               [this] { reached.push_back("QuitSet"); },
                               [this] { reached.push_back("DeleteSet"); }});
  }

  SetupCopy copy;
  std::vector<std::string> reached;
};

TEST_P(RouterTest, RoutesTheExactWordByKind) {
  const RouteCase& c = GetParam();
  // Opening set the kind to the system setup's; it is overwritten afterwards because the router
  // looks at the kind when the word comes in.
  copy.placement.EditorKind = c.kind;
  copy.router.EditorAction(c.word);

  std::vector<std::string> expected;
  const std::string what = c.reached;
  if (!what.empty() && what != "closed") expected.push_back(what);
  EXPECT_EQ(reached, expected);
  // The system setup's own Save and Quit hide the editor and enable the main window again. With
  // kind 1 the recorders do nothing to the form, so it stays open even for a Save.
  EXPECT_EQ(copy.Editor().Visible(), what != "closed");
  EXPECT_EQ(copy.MainForm().Enabled(), what == "closed");
  EXPECT_TRUE(copy.Driver().DialogsShown().empty());
  // Nothing was edited, so a Save that closes the editor still writes no file.
  EXPECT_EQ(copy.services.folder.Listing(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Words, RouterTest,
    ::testing::Values(
        RouteCase{"SetupSave", 0, "Save", "closed"}, RouteCase{"SetupQuit", 0, "Quit", "closed"},
        RouteCase{"SetupDelete", 0, "Delete", ""}, RouteCase{"SetupLowerCaseSave", 0, "save", ""},
        RouteCase{"SetupWithAccelerator", 0, "&Save", ""}, RouteCase{"SetupEmptyWord", 0, "", ""},
        RouteCase{"SetsSave", 1, "Save", "SaveSet"}, RouteCase{"SetsQuit", 1, "Quit", "QuitSet"},
        RouteCase{"SetsDelete", 1, "Delete", "DeleteSet"},
        RouteCase{"SetsUpperCaseQuit", 1, "QUIT", ""}, RouteCase{"SetsOtherWord", 1, "Print", ""},
        RouteCase{"OtherKindSave", 4, "Save", ""}, RouteCase{"NegativeKindQuit", -1, "Quit", ""}),
    [](const ::testing::TestParamInfo<RouteCase>& row) { return std::string(row.param.name); });

TEST(RouterUnpluggedTest, SetWordsDoNothingUntilTheSetEditorIsPluggedIn) {
  SetupCopy copy;
  ASSERT_TRUE(copy.application.Start());
  copy.OpenByKeys();
  copy.placement.EditorKind = 1;
  for (const char* word : {"Save", "Quit", "Delete"}) copy.router.EditorAction(word);
  EXPECT_TRUE(copy.Editor().Visible());
  EXPECT_FALSE(copy.MainForm().Enabled());

  int saved = 0;
  copy.router.PlugSetEditor({[&] { ++saved; }, nullptr, nullptr});
  copy.router.EditorAction("Quit");  // a procedure left empty is no action either
  copy.router.EditorAction("Save");
  // The Save given before plugging in was dropped and not kept for later, so the count is 1 and
  // not 2.
  EXPECT_EQ(saved, 1);
  EXPECT_TRUE(copy.Editor().Visible());
}

}  // namespace
}  // namespace setup
