// The traffic log window's place in KDZui.dat: four lines "LOG" with "H", "W", "T", "L" after all
// others (the link test's too), in the main window's number form, written only once the log has
// been shown in this run or an earlier one. What every tool window shares is tested with the
// other placements.

#include <gtest/gtest.h>

#include <string>

#include "placement/placement_file.h"
#include "placement/window_placement.h"
#include "platform/forms/headless_driver.h"
#include "platform/text/regional.h"
#include "settings/placement.h"
#include "support/temp_folder.h"

namespace settings {
namespace {

using testing_support::TempFolder;

const text::RegionalSettings kUs = text::RegionalSettings::UsEnglish();
const text::RegionalSettings kGerman{",", ".", ".", ":"};

struct Windows {
  Windows() {
    main.AddMenu("MenuExit", "E&xit");
    main.Move(1995, 1890, 0, 0);
    main.SetClientSize(5865, 5310);
    log.AddMenu("menuFile", "&File");
    log.Move(2400, 2400, 0, 0);
    log.SetClientSize(11400, 6600);
  }
  forms::HeadlessDriver driver;
  forms::Form& main = driver.System().CreateForm("MainUI");
  forms::Form& log = driver.System().CreateForm("PellowLog");
};

const char* const kMainLines =
    "MAINUIH\t 6030 \r\nMAINUIW\t 5985 \r\nMAINUIT\t 1890 \r\nMAINUIL\t 1995 \r\n";

TEST(LogPlacementTest, OnceShownItsFourLinesComeLastInTheMainWindowsNumberForm) {
  TempFolder folder;
  Windows windows;
  Placement placement;
  placement.PlacementTable[0].EditorWidth = 6000;
  ToolWindowOpen(placement, ToolWindow::Log, windows.log);
  windows.log.Move(-300.5f, 1200, 9000, 4800);
  ToolWindowClose(placement, ToolWindow::Log, windows.log);
  SaveUiFile(folder.Path("KDZui.dat"), placement, windows.main, kGerman);
  EXPECT_EQ(
      TempFolder::ReadBytes(folder.Path("KDZui.dat")),
      std::string(kMainLines) +
          "SD_EW\t 6000 \r\nLOGH\t 4800 \r\nLOGW\t 9000 \r\nLOGT\t 1200 \r\nLOGL\t-300,5 \r\n");
}

TEST(LogPlacementTest, ItsLinesAndTheLinkTestsAreReadInAnyOrderAndWrittenAfterAllOthers) {
  TempFolder folder;
  const std::string path = folder.Path("KDZui.dat");
  TempFolder::WriteBytes(path,
                         "logl\t 500 \r\nMAINUIH\t 5970 \r\nLTH\t 7000 \r\nLOGW,8000\r\n"
                         "LOGT\t 700 \r\nLOGH\t 50 \r\nLOGX\t 1 \r\n");
  Placement placement;
  LoadUiFile(path, placement, kUs);
  {
    Windows windows;
    SaveUiFile(path, placement, windows.main, kUs);
  }
  EXPECT_EQ(TempFolder::ReadBytes(path),
            std::string(kMainLines) +
                "LTH\t 7000 \r\nLOGH\t 50 \r\nLOGW\t 8000 \r\nLOGT\t 700 \r\nLOGL\t 500 \r\n");

  Windows windows;
  ToolWindowOpen(placement, ToolWindow::Log, windows.log);
  EXPECT_EQ(windows.log.Left(), 500);
  EXPECT_EQ(windows.log.Top(), 700);
  EXPECT_EQ(windows.log.Width(), 8000);
  // Too low for a usable client area: the minimum holds, the remembered value stays.
  EXPECT_EQ(windows.log.Height(), windows.log.FrameHeight() + kMinimumClientHeight);
  EXPECT_EQ(*placement.Of(ToolWindow::Log).Height, 50);
}

}  // namespace
}  // namespace settings
