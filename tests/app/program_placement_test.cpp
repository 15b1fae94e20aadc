// The window places through a whole run of the program: exit writes KDZui.dat, and the next
// start-up in the same folder reopens the main window and the editor where they were left, or on
// the screen when the file puts them out of reach.

#include <gtest/gtest.h>

#include <string>

#include "support/program_copy.h"

namespace {

using testing_support::Geometry;
using testing_support::Of;
using testing_support::ProgramRun;
using testing_support::TempFolder;

TEST(ProgramPlacementTest, ExitWritesThePlacesAndTheNextStartReopensThere) {
  TempFolder folder;
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    run.Main().Move(3000, 2000, 6500, 5000);
    run.program.App().OpenSystemSetup();
    ASSERT_TRUE(run.Editor().Visible());
    run.Editor().Move(2400, 1500, 7200, 5400);
    run.driver.Esc();  // no change: the editor closes and remembers its place
    ASSERT_FALSE(run.Editor().Visible());
    run.program.App().MenuExitConfirm_Click();
    EXPECT_EQ(run.process.TimesEnded(), 1);
  }
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("KDZui.dat")),
            "MAINUIH\t 5000 \r\nMAINUIW\t 6500 \r\nMAINUIT\t 2000 \r\nMAINUIL\t 3000 \r\n"
            "SD_EW\t 7200 \r\nSD_EL\t 2400 \r\nSD_EH\t 5400 \r\nSD_ET\t 1500 \r\n");
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    EXPECT_EQ(Of(run.Main()), (Geometry{3000, 2000, 6500, 5000}));
    run.program.App().OpenSystemSetup();
    EXPECT_EQ(Of(run.Editor()), (Geometry{2400, 1500, 7200, 5400}));
  }
}

TEST(ProgramPlacementTest, ASecondCopyEndedByTheGuardWritesNoPlacementFile) {
  TempFolder folder;
  ProgramRun run(folder.Path());
  run.desk.AddWindow("Pellow");
  EXPECT_FALSE(run.program.Start());
  EXPECT_EQ(folder.Listing(), "");
}

// A main window that KDZui.dat puts far off every screen comes back onto the screen, and that is
// the place the next exit writes; one that the file puts a little off the screen's edge stays
// exactly there.
TEST(ProgramPlacementTest, AMainWindowOutOfReachComesBackOnScreenAndIsSavedThere) {
  TempFolder folder;
  TempFolder::WriteBytes(folder.Path("KDZui.dat"),
                         "MAINUIH\t 5000 \r\nMAINUIW\t 6500 \r\nMAINUIT\t-30000 \r\n"
                         "MAINUIL\t-30000 \r\n");
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    EXPECT_EQ(Of(run.Main()), (Geometry{0, 0, 6500, 5000}));
    run.program.App().MenuExitConfirm_Click();
  }
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("KDZui.dat")),
            "MAINUIH\t 5000 \r\nMAINUIW\t 6500 \r\nMAINUIT\t 0 \r\nMAINUIL\t 0 \r\n");
}

TEST(ProgramPlacementTest, AMainWindowALittleOffTheEdgeStaysWhereTheFileSays) {
  TempFolder folder;
  TempFolder::WriteBytes(
      folder.Path("KDZui.dat"),
      "MAINUIH\t 5000 \r\nMAINUIW\t 6500 \r\nMAINUIT\t 1200 \r\nMAINUIL\t-60 \r\n");
  ProgramRun run(folder.Path());
  ASSERT_TRUE(run.program.Start());
  EXPECT_EQ(Of(run.Main()), (Geometry{-60, 1200, 6500, 5000}));
}

// The editor and the picker remembered on a screen that is no longer there open on the one that
// is, at the size remembered.
TEST(ProgramPlacementTest, TheEditorAndThePickerRememberedOnAScreenThatIsGoneOpenOnThisOne) {
  TempFolder folder;
  TempFolder::WriteBytes(folder.Path("KDZui.dat"),
                         "SD_EW\t 7200 \r\nSD_EL\t 30000 \r\nSD_EH\t 5400 \r\nSD_ET\t 1500 \r\n"
                         "DS_PW\t 6000 \r\nDS_PL\t 26000 \r\nDS_PH\t 4800 \r\nDS_PT\t 20000 \r\n");
  ProgramRun run(folder.Path());
  ASSERT_TRUE(run.program.Start());
  const forms::Twips screenWidth = forms::kHeadlessScreen.width;
  const forms::Twips screenHeight = forms::kHeadlessScreen.height;
  run.program.App().OpenSystemSetup();
  ASSERT_TRUE(run.Editor().Visible());
  EXPECT_EQ(Of(run.Editor()), (Geometry{screenWidth - 7200, 1500, 7200, 5400}));
  run.driver.Esc();
  ASSERT_FALSE(run.Editor().Visible());

  run.program.SetPicker().OpenSetPicker();
  ASSERT_TRUE(run.Picker().Visible());
  EXPECT_EQ(Of(run.Picker()), (Geometry{screenWidth - 6000, screenHeight - 4800, 6000, 4800}));
}

// The link test window remembered above and right of the screen opens in its top-right corner,
// and the exit remembers that place.
TEST(ProgramPlacementTest, TheLinkTestWindowRememberedOutOfReachOpensOnTheScreenAndIsSavedThere) {
  TempFolder folder;
  TempFolder::WriteBytes(folder.Path("KDZui.dat"),
                         "LTH\t 6000 \r\nLTW\t 9000 \r\nLTT\t-30000 \r\nLTL\t 30000 \r\n");
  {
    ProgramRun run(folder.Path());
    ASSERT_TRUE(run.program.Start());
    run.program.Link().Window().Open();
    const forms::Form& window = run.program.Link().Window().Window();
    ASSERT_TRUE(window.Visible());
    EXPECT_EQ(Of(window), (Geometry{forms::kHeadlessScreen.width - 9000, 0, 9000, 6000}));
    run.program.App().MenuExitConfirm_Click();
  }
  const std::string saved = TempFolder::ReadBytes(folder.Path("KDZui.dat"));
  EXPECT_NE(saved.find("LTH\t 6000 \r\nLTW\t 9000 \r\nLTT\t 0 \r\nLTL\t 10200 \r\n"),
            std::string::npos)
      << ::testing::PrintToString(saved);
}

}  // namespace
