// The labelled sets in the whole program: read at start-up, reached through the main window's
// Sets entry, edited by keys, written when the picker is left and never at exit; the set editor
// and the system setup share the editor form.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sets/set_picker.h"
#include "support/program_copy.h"
#include "support/setup_copy.h"

namespace sets {
namespace {

using testing_support::TempFolder;

class SetsProgramTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(copy_.services.folder.Created()); }

  std::string SetsPath() const { return copy_.services.folder.Path("DS.dat"); }
  forms::HeadlessDriver& Driver() { return copy_.Driver(); }
  SetPicker& Picker() { return copy_.program.SetPicker(); }
  void Start(const std::string& setsFile) {
    TempFolder::WriteBytes(SetsPath(), setsFile);
    ASSERT_TRUE(copy_.program.Start());
  }
  // Alt and an access key on the active window, then a menu item's key.
  void MenuByKeys(char entry, char item) {
    Driver().Alt(entry);
    Driver().MenuKey(item);
  }

  testing_support::SetupCopy copy_;
};

TEST_F(SetsProgramTest, TheSetsEntryListsTheSetsReadAtStartUp) {
  Start("LABEL\tBETA\r\nLABEL\tALPHA\r\nDATA\t-3 \r\n");
  EXPECT_EQ(copy_.program.Sets().SetCount(), 2);
  Driver().Alt('t');
  ASSERT_TRUE(Picker().KDZ_Pick().Visible());
  EXPECT_FALSE(copy_.MainForm().Enabled());
  ASSERT_EQ(Picker().LB().ListCount(), 2);
  EXPECT_EQ(Picker().LB().List(0), "ALPHA = -3");
  EXPECT_EQ(Picker().LB().List(1), "BETA");
}

TEST_F(SetsProgramTest, ASetAddedByKeysIsWrittenWhenThePickerIsLeftAndNotAtExit) {
  Start("");
  Driver().Alt('t');
  Driver().AnswerInput("  my set ");
  MenuByKeys('s', 'n');
  ASSERT_TRUE(copy_.Editor().Visible());
  EXPECT_EQ(copy_.Editor().Caption(), "Editing Set Label MY SET:");
  Driver().Type("42");
  MenuByKeys('f', 's');
  EXPECT_FALSE(copy_.Editor().Visible());
  EXPECT_TRUE(Picker().KDZ_Pick().Enabled());
  Driver().Esc();
  EXPECT_TRUE(copy_.MainForm().Enabled());
  EXPECT_EQ(TempFolder::ReadBytes(SetsPath()), "LABEL\tMY SET\r\nDATA\t 42 \r\n");

  std::filesystem::remove(SetsPath());
  copy_.application.MenuExitConfirm_Click();
  EXPECT_FALSE(std::filesystem::exists(SetsPath()));
}

TEST_F(SetsProgramTest, TheSetEditorAndTheSystemSetupEachGetTheirOwnWords) {
  Start("LABEL\tALPHA\r\nDATA\t 5 \r\n");
  copy_.OpenByKeys();  // the system setup first: kind 0
  ASSERT_EQ(copy_.Editor().Caption(), "Editing System Setup");
  copy_.QuitByKeys();
  EXPECT_TRUE(copy_.MainForm().Enabled());

  Driver().Alt('t');
  Driver().DblClickListRow(Picker().LB(), 0);
  ASSERT_EQ(copy_.Editor().Caption(), "Editing Set Label ALPHA:");
  EXPECT_TRUE(copy_.engine.menuAct()[2].Visible());  // Delete, which the system setup lacks
  Driver().AnswerMessage(forms::MessageResult::Yes);
  MenuByKeys('f', 'd');
  EXPECT_FALSE(copy_.Editor().Visible());
  EXPECT_EQ(Picker().LB().ListCount(), 0);
  Driver().Esc();
  EXPECT_EQ(TempFolder::ReadBytes(SetsPath()), "");

  copy_.OpenByKeys();  // back to kind 0: Delete is gone, Quit closes without a question
  EXPECT_FALSE(copy_.engine.menuAct()[2].Visible());
  copy_.QuitByKeys();
  EXPECT_TRUE(copy_.MainForm().Enabled());
  EXPECT_EQ(Driver().DialogsShown().size(), 1u);
}

using testing_support::Geometry;
using testing_support::Of;
using testing_support::ProgramRun;

// The Sets entry, then the first row of the picker's list by a double click.
void EditFirstSet(ProgramRun& run) {
  run.driver.Alt('t');
  run.driver.DblClickListRow(run.program.SetPicker().LB(), 0);
}

TEST(SetsPlacementTest, ThePickerAndTheSetEditorReopenWhereTheyWereLeftUnderTheSetsKind) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  TempFolder::WriteBytes(folder.Path("DS.dat"), "LABEL\tALPHA\r\n");
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    run.driver.Alt('t');
    run.Picker().Move(2000, 1000, 5000, 4000);
    run.driver.DblClickListRow(run.program.SetPicker().LB(), 0);
    ASSERT_TRUE(run.Editor().Visible());
    run.Editor().Move(2500, 1200, 6000, 4500);
    run.driver.Esc();  // the set editor, unchanged
    EXPECT_EQ(Of(run.Picker()), (Geometry{2000, 1000, 5000, 4000}));
    run.driver.Esc();  // the picker
    run.program.App().MenuExitConfirm_Click();
  }
  const std::string written = TempFolder::ReadBytes(folder.Path("KDZui.dat"));
  const std::string setsLines =
      "DS_EW\t 6000 \r\nDS_EL\t 2500 \r\nDS_EH\t 4500 \r\nDS_ET\t 1200 \r\n"
      "DS_PW\t 5000 \r\nDS_PL\t 2000 \r\nDS_PH\t 4000 \r\nDS_PT\t 1000 \r\n";
  ASSERT_GE(written.size(), setsLines.size());
  EXPECT_EQ(written.substr(written.size() - setsLines.size()), setsLines);
  EXPECT_EQ(written.find("SD_"), std::string::npos);
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("DS.dat")), "LABEL\tALPHA\r\n");
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    EditFirstSet(run);
    EXPECT_EQ(Of(run.Picker()), (Geometry{2000, 1000, 5000, 4000}));
    EXPECT_EQ(run.program.SetPicker().LB().Height(), run.Picker().ScaleHeight() - 480);
    EXPECT_EQ(Of(run.Editor()), (Geometry{2500, 1200, 6000, 4500}));
  }
}

}  // namespace
}  // namespace sets
