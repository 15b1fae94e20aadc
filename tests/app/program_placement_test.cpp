// The window places through a whole run of the program: exit writes KDZui.dat, and the next
// start-up in the same folder reopens the main window and the editor where they were left.

#include <gtest/gtest.h>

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

}  // namespace
