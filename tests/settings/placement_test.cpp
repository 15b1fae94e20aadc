// Window placement: reading placement lines, the window operations on forms shaped like the
// editor, the picker and the main window, and the placement file through exit and start-up.

#include "settings/placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "placement/placement_file.h"
#include "placement/window_placement.h"
#include "platform/forms/headless_driver.h"
#include "platform/text/regional.h"
#include "settings/settings_file_writer.h"
#include "support/param_name.h"
#include "support/temp_folder.h"

namespace settings {

// Tests window placement in three steps: single lines, then the window operations on headless
// forms, then whole files. A Placement carries the remembered measures between them. Closing or
// suspending a window stores its measures there, opening or resuming applies them, and EditorKind
// chooses the table entry used for the editor and the picker. Saving writes that record together
// with the main window's geometry, taken from the window itself. The tests of whole runs keep the
// program's order: load, place the main window, use the windows, save.
void PrintTo(const PlacementEntry& e, std::ostream* os) {
  *os << "{E W" << e.EditorWidth << " L" << e.EditorLeft << " H" << e.EditorHeight << " T"
      << e.EditorTop << ", P W" << e.PickerWidth << " L" << e.PickerLeft << " H" << e.PickerHeight
      << " T" << e.PickerTop << "}";
}

namespace {

using testing_support::TempFolder;

const text::RegionalSettings kUs = text::RegionalSettings::UsEnglish();
// The first member is the decimal sign. With it 7000,9 reads as 7000, and 4800.25 is written as
// 4800,25.
const text::RegionalSettings kGerman{",", ".", ".", ":"};

// Fills an entry with one value. The line tests use 1, so that a member set to 0 by a line can be
// told from one that wasn't touched.
PlacementEntry AllMembers(int16_t value) {
  return {value, value, value, value, value, value, value, value};
}

// The three windows as the program designs them: the main window and the editor with a menu
// bar, the picker with its list.
struct Windows {
  // The main window's outer size is its client area plus a frame of 120 by 720 with the menu bar:
  // 5865 + 120 = 5985 wide and 5310 + 720 = 6030 high. Several tests expect these sums as the
  // design geometry.
  Windows() {
    main.AddMenu("MenuExit", "E&xit");
    // Move sets the size as well as the edges, so the client size has to be set after it or the
    // zeros would replace it.
    main.Move(1995, 1890, 0, 0);
    main.SetClientSize(5865, 5310);
    editor.AddMenu("MenuSave", "&Save");
    editor.AddMenu("MenuQuit", "&Quit");
    editor.Move(1500, 900, 0, 0);
    editor.SetClientSize(6600, 4200);
    picker.AddListBox("LB", true);
    picker.Move(2500, 1100, 0, 0);
    picker.SetClientSize(4200, 3000);
  }
  // Must stay above the three forms: members are initialised in the order of their declaration,
  // and the forms are created through this driver.
  forms::HeadlessDriver driver;
  forms::Form& main = driver.System().CreateForm("MainUI");
  forms::Form& editor = driver.System().CreateForm("KDZ_Edit");
  forms::Form& picker = driver.System().CreateForm("KDZ_Pick");
};

// A window's place as left, top, width, height. The order differs from the others in use here: a
// PlacementEntry starts width, left, height, top, and a MainWindowPlacement is height, width, top,
// left.
struct Geometry {
  forms::Twips left, top, width, height;
  bool operator==(const Geometry&) const = default;
};

void PrintTo(const Geometry& g, std::ostream* os) {
  *os << "{" << g.left << ", " << g.top << ", " << g.width << " x " << g.height << "}";
}

// Copies the measures, so a place taken before a move can still be compared after it.
Geometry Of(const forms::Form& form) {
  return {form.Left(), form.Top(), form.Width(), form.Height()};
}

// --- Reading one line --------------------------------------------------------------------------

struct LineCase {
  std::string line;
  // The expected return value: whether the line's key named a member. A key that is known but has
  // an unreadable value still counts as used, and the member becomes 0.
  bool used;
  PlacementEntry kind0;
  PlacementEntry kind1;
  // Points to the US form unless a row gives another, so just the row with a decimal comma has to
  // name it.
  const text::RegionalSettings* regional = &kUs;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << '\'' << c.line << '\''; }

// Builds the expected entry: ones everywhere except in the member that the line's key should set.
PlacementEntry With(int16_t PlacementEntry::*member, int16_t value) {
  PlacementEntry entry = AllMembers(1);
  entry.*member = value;
  return entry;
}

class ReadPlacementLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ReadPlacementLineTest, SetsTheMemberTheKeyNames) {
  Placement placement;
  placement.PlacementTable = {AllMembers(1), AllMembers(1)};
  EXPECT_EQ(ReadPlacementLine(GetParam().line, placement, *GetParam().regional), GetParam().used);
  EXPECT_EQ(placement.PlacementTable[0], GetParam().kind0);
  EXPECT_EQ(placement.PlacementTable[1], GetParam().kind1);
  // The main window's lines aren't handled by this function. The MAINUIH row must return false and
  // leave this part empty.
  EXPECT_EQ(placement.MainWindow, MainWindowPlacement{});
}

const PlacementEntry kUnchanged = AllMembers(1);

// The rows with doubled names fit names cut from the front, kind 0's before kind 1's and each
// once. SDDS_EW loses SD and then DS, which leaves _EW for kind 1. DSSD_EW loses just DS, and the
// SD_EW left over names no member. A blank before the separator belongs to the key, so that key is
// unknown. In the German row the tab ends the key, so the comma is the decimal sign. The value
// 40000 doesn't fit 16 bits and reads as 0, while -32768 just fits.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadPlacementLineTest,
    testing::ValuesIn(std::vector<LineCase>{
        {"SD_EW\t7000", true, With(&PlacementEntry::EditorWidth, 7000), kUnchanged},
        {"sd_ew=7000", true, With(&PlacementEntry::EditorWidth, 7000), kUnchanged},
        {"SD_EW,7000", true, With(&PlacementEntry::EditorWidth, 7000), kUnchanged},
        {"Sd_eT\t 1000 ", true, With(&PlacementEntry::EditorTop, 1000), kUnchanged},
        {"DS_PH\t 3000 ", true, kUnchanged, With(&PlacementEntry::PickerHeight, 3000)},
        {"SD_XW\t5", false, kUnchanged, kUnchanged},
        {"SD_EX\t5", false, kUnchanged, kUnchanged},
        {"SD_EWX\t5", false, kUnchanged, kUnchanged},
        {"SDEW\t5", false, kUnchanged, kUnchanged},
        {"SD_EW \t5", false, kUnchanged, kUnchanged},
        {"_EW\t5", false, kUnchanged, kUnchanged},  // no kind name, no kind
        {"XX_EW\t5", false, kUnchanged, kUnchanged},
        {"SDSD_EW\t5", false, kUnchanged, kUnchanged},  // each name is cut once
        {"DSSD_EW\t5", false, kUnchanged, kUnchanged},  // kind 0's name is tried first
        {"SDDS_EW\t500", true, kUnchanged, With(&PlacementEntry::EditorWidth, 500)},
        {"MAINUIH\t3600", false, kUnchanged, kUnchanged},
        {"", false, kUnchanged, kUnchanged},
        {"SD_EW\t12abc", true, With(&PlacementEntry::EditorWidth, 0), kUnchanged},
        {"SD_EW\t7000.9", true, With(&PlacementEntry::EditorWidth, 7000), kUnchanged},
        {"SD_EW\t7000,9", true, With(&PlacementEntry::EditorWidth, 7000), kUnchanged, &kGerman},
        {"SD_EW\t40000", true, With(&PlacementEntry::EditorWidth, 0), kUnchanged},
        {"SD_EW", true, With(&PlacementEntry::EditorWidth, 0), kUnchanged},
        {"SD_EL\t-300", true, With(&PlacementEntry::EditorLeft, -300), kUnchanged},
        {"DS_PL\t-32768", true, kUnchanged, With(&PlacementEntry::PickerLeft, -32768)},
    }),
    testing_support::PrintedName());

// Goes through the eight suffixes for the first two kinds, so that two keys swapped in the reader
// can't go unnoticed.
TEST(ReadPlacementLine, EveryKeyNamesItsOwnMember) {
  const std::pair<const char*, int16_t PlacementEntry::*> suffixes[] = {
      {"_EW", &PlacementEntry::EditorWidth},  {"_EL", &PlacementEntry::EditorLeft},
      {"_EH", &PlacementEntry::EditorHeight}, {"_ET", &PlacementEntry::EditorTop},
      {"_PW", &PlacementEntry::PickerWidth},  {"_PL", &PlacementEntry::PickerLeft},
      {"_PH", &PlacementEntry::PickerHeight}, {"_PT", &PlacementEntry::PickerTop},
  };
  for (size_t kind = 0; kind < 2; ++kind) {
    for (const auto& [suffix, member] : suffixes) {
      Placement placement;
      const std::string line = placement.KindNames[kind] + suffix + "\t 4321 ";
      EXPECT_TRUE(ReadPlacementLine(line, placement, kUs)) << line;
      // Starts from an empty table with one member set. Comparing whole tables also catches a
      // value that landed in a second place.
      Placement expected;
      expected.PlacementTable[kind].*member = 4321;
      EXPECT_EQ(placement.PlacementTable, expected.PlacementTable) << line;
    }
  }
}

// --- Remembering and applying -------------------------------------------------------------------

struct RoundingCase {
  // The measure is used for both the left and the top edge.
  forms::Twips measure;
  int16_t stored;
};

void PrintTo(const RoundingCase& c, std::ostream* os) { *os << c.measure << " as " << c.stored; }

class RememberedMeasureTest : public testing::TestWithParam<RoundingCase> {};

TEST_P(RememberedMeasureTest, RoundsHalvesToEvenAndClampsToSixteenBits) {
  Windows windows;
  Placement placement;
  // The size stays at an ordinary 9000 by 7000, so just the edges carry the value under test. The
  // window is never shown; closing it stores its measures all the same.
  windows.editor.Move(GetParam().measure, GetParam().measure, 9000, 7000);
  EditorClose(placement, windows.editor);
  EXPECT_EQ(placement.PlacementTable[0].EditorLeft, GetParam().stored);
  EXPECT_EQ(placement.PlacementTable[0].EditorTop, GetParam().stored);
}

// A half goes to the even neighbour: 1000.5 gives 1000 but 1001.5 gives 1002. Values beyond 16
// bits stop at the ends of the range, so 32767.5 stays 32767 and even 1e30 gives 32767. This
// differs from reading a line, where a value out of range becomes 0.
INSTANTIATE_TEST_SUITE_P(Table, RememberedMeasureTest,
                         testing::ValuesIn(std::vector<RoundingCase>{
                             {1000.0f, 1000},
                             {1000.4f, 1000},
                             {1000.5f, 1000},
                             {1001.5f, 1002},
                             {1000.6f, 1001},
                             {-0.5f, 0},
                             {-1.5f, -2},
                             {-300.0f, -300},
                             {32767.0f, 32767},
                             {32767.5f, 32767},
                             {40000.0f, 32767},
                             {-32768.0f, -32768},
                             {-40000.0f, -32768},
                             {1e30f, 32767},
                         }),
                         testing_support::PrintedName());

TEST(EditorClose, StoresTheFourMeasuresOfTheCurrentKindAndHides) {
  Windows windows;
  Placement placement;
  // With the sets kind current, the measures must go to entry 1. Entry 0 is checked at the end to
  // have stayed empty.
  placement.EditorKind = kSetsKind;
  windows.editor.Show();
  windows.editor.Move(-120, 30, 7000, 5000);
  EditorClose(placement, windows.editor);
  EXPECT_FALSE(windows.editor.Visible());
  // The picker's members stay at 0, since closing the editor stores just the editor's half of the
  // entry.
  PlacementEntry expected;
  expected.EditorLeft = -120;
  expected.EditorTop = 30;
  expected.EditorWidth = 7000;
  expected.EditorHeight = 5000;
  EXPECT_EQ(placement.PlacementTable[1], expected);
  EXPECT_EQ(placement.PlacementTable[0], PlacementEntry{});
}

TEST(EditorOpen, AppliesOnlyMembersAboveZeroAndShows) {
  Windows windows;
  const Geometry design = Of(windows.editor);
  Placement placement;
  EditorOpen(placement, windows.editor);  // nothing remembered: the design placement
  EXPECT_EQ(Of(windows.editor), design);
  EXPECT_TRUE(windows.editor.Visible());
  EXPECT_EQ(windows.driver.System().ActiveForm(), &windows.editor);
  EXPECT_TRUE(windows.main.Enabled());  // not modal

  // Zero or less means that nothing usable is remembered. So -300 and 0 leave both edges where the
  // design put them, while the width and height above zero are applied.
  placement.PlacementTable[0].EditorLeft = -300;
  placement.PlacementTable[0].EditorTop = 0;
  placement.PlacementTable[0].EditorWidth = 8000;
  placement.PlacementTable[0].EditorHeight = 6000;
  placement.PlacementTable[1] = AllMembers(100);  // another kind's entry is not used
  EditorOpen(placement, windows.editor);
  EXPECT_EQ(Of(windows.editor), (Geometry{design.left, design.top, 8000, 6000}));
}

TEST(EditorOpen, GivesASizeTooSmallForAWindowTheMinimum) {
  Windows windows;
  Placement placement;
  // The value 1 is above zero and so counts as remembered, but the window is raised to the
  // smallest client area. The check at the end shows that the raised size isn't written back into
  // the entry.
  placement.PlacementTable[0].EditorWidth = 1;
  placement.PlacementTable[0].EditorHeight = 1;
  EditorOpen(placement, windows.editor);
  EXPECT_EQ(windows.editor.ScaleWidth(), kMinimumClientWidth);
  EXPECT_EQ(windows.editor.ScaleHeight(), kMinimumClientHeight);
  EXPECT_EQ(placement.PlacementTable[0].EditorWidth, 1);  // the remembered value is kept
}

TEST(Picker, SuspendRemembersAndDisablesResumeEnablesAppliesAndShows) {
  Windows windows;
  Placement placement;
  placement.EditorKind = kSetsKind;
  windows.picker.Show();
  windows.picker.Move(3000, 2000, 5000, 4000);
  // The picker stays on the screen but takes no input while the set editor is open. Its place is
  // stored now, so that resuming can bring it back.
  PickerSuspend(placement, windows.picker);
  EXPECT_TRUE(windows.picker.Visible());
  EXPECT_FALSE(windows.picker.Enabled());
  PlacementEntry expected;
  expected.PickerLeft = 3000;
  expected.PickerTop = 2000;
  expected.PickerWidth = 5000;
  expected.PickerHeight = 4000;
  EXPECT_EQ(placement.PlacementTable[1], expected);

  // Moved after the suspend, so the resume has to use the stored place and not the one the window
  // has at that moment.
  windows.picker.Move(10, 10, 2000, 2000);  // the set editor was open; the picker moved
  PickerResume(placement, windows.picker);
  EXPECT_TRUE(windows.picker.Enabled());
  EXPECT_TRUE(windows.picker.Visible());
  EXPECT_EQ(windows.driver.System().ActiveForm(), &windows.picker);
  EXPECT_EQ(Of(windows.picker), (Geometry{3000, 2000, 5000, 4000}));

  // The left edge of 0 is stored as it is, although opening or resuming wouldn't apply it. The top
  // edge of 2500.5 is a half and goes to the even 2500.
  windows.picker.Move(0, 2500.5f, 5500, 4500);
  PickerClose(placement, windows.picker);
  EXPECT_FALSE(windows.picker.Visible());
  expected.PickerLeft = 0;
  expected.PickerTop = 2500;
  expected.PickerWidth = 5500;
  expected.PickerHeight = 4500;
  EXPECT_EQ(placement.PlacementTable[1], expected);
  EXPECT_EQ(placement.PlacementTable[0], PlacementEntry{});
}

// The kind is left at its initial 0, so the picker's half of entry 0 is used. The left edge is
// below zero and the top and width are 0, so the height of 3333 is the one measure applied.
TEST(Picker, ResumeLeavesMeasuresAtZeroOrBelowAsTheWindowHasThem) {
  Windows windows;
  Placement placement;
  placement.PlacementTable[0].PickerLeft = -5;
  placement.PlacementTable[0].PickerHeight = 3333;
  const Geometry design = Of(windows.picker);
  // The state a suspend leaves behind; resuming has to end it.
  windows.picker.SetEnabled(false);
  PickerResume(placement, windows.picker);
  EXPECT_EQ(Of(windows.picker), (Geometry{design.left, design.top, design.width, 3333}));
  EXPECT_TRUE(windows.picker.Enabled());
}

// --- The file ------------------------------------------------------------------------------------

struct MainLinesCase {
  std::string name;
  std::string bytes;
  // An empty member means that the file had no usable line for it, which isn't the same as 0. A 0
  // that was read is applied as an edge, or raised to the minimum as a size.
  MainWindowPlacement read;
  Geometry applied;  // from the design geometry {1995, 1890, 5985, 6030}
};

void PrintTo(const MainLinesCase& c, std::ostream* os) { *os << c.name; }

class MainWindowLinesTest : public testing::TestWithParam<MainLinesCase> {};

TEST_P(MainWindowLinesTest, PlaceTheMainWindowAsRead) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  TempFolder::WriteBytes(folder.Path("KDZui.dat"), GetParam().bytes);
  Windows windows;
  // The rows' expected places build on this design geometry, so the test stops here if the forms
  // start out differently.
  ASSERT_EQ(Of(windows.main), (Geometry{1995, 1890, 5985, 6030}));
  Placement placement;
  LoadUiFile(folder.Path("KDZui.dat"), placement, kUs);
  EXPECT_EQ(placement.MainWindow, GetParam().read);
  // Loading just fills the record; the window moves with this separate call. Main window edges at
  // zero or below are applied, unlike those of the editor and the picker.
  ApplyMainWindowPlacement(placement, windows.main);
  EXPECT_EQ(Of(windows.main), GetParam().applied);
}

// The smallest main window: the frame (120 wide, 720 high with the menu bar) and the minimum
// client area.
constexpr forms::Twips kMinWidth = 120 + kMinimumClientWidth;
constexpr forms::Twips kMinHeight = 720 + kMinimumClientHeight;

// An empty value and a value beyond 16 bits both read as 0. For BeyondSixteenBitsReadsAsZero that
// puts the left edge at 0 and raises the width to the minimum. A measure without a line keeps the
// design's value, as the height of 6030 does in AnyOrderCaseAndSeparator. Fractions are rounded
// down, 1200.75 to 1200, not to the nearest whole number.
INSTANTIATE_TEST_SUITE_P(
    Table, MainWindowLinesTest,
    testing::ValuesIn(std::vector<MainLinesCase>{
        {"AllFour",
         "MAINUIH\t 3600 \r\nMAINUIW\t 4800 \r\nMAINUIT\t 1200 \r\nMAINUIL\t 1995 \r\n",
         {3600, 4800, 1200, 1995},
         {1995, 1200, 4800, 3600}},
        {"AnyOrderCaseAndSeparator",
         "mainuil=10\r\nMainUiT,20\r\nmainuiw\t3000",
         {std::nullopt, 3000, 20, 10},
         {10, 20, 3000, 6030}},
        {"NegativeEdgeApplied",
         "MAINUIL\t-60\r\n",
         {std::nullopt, std::nullopt, std::nullopt, -60},
         {-60, 1890, 5985, 6030}},
        {"ZeroEdgesApplied",
         "MAINUIT\t0\r\nMAINUIL\t 0 ",
         {std::nullopt, std::nullopt, 0, 0},
         {0, 0, 5985, 6030}},
        {"EmptyHeightGetsTheMinimum",
         "MAINUIH\t\r\n",
         {0, std::nullopt, std::nullopt, std::nullopt},
         {1995, 1890, 5985, kMinHeight}},
        {"NegativeWidthGetsTheMinimum",
         "MAINUIW\t-4800\r\n",
         {std::nullopt, -4800, std::nullopt, std::nullopt},
         {1995, 1890, kMinWidth, 6030}},
        {"BeyondSixteenBitsReadsAsZero",
         "MAINUIL\t 40000 \r\nMAINUIW\t 40000 ",
         {std::nullopt, 0, std::nullopt, 0},
         {0, 1890, kMinWidth, 6030}},
        {"FractionRoundedDown",
         "MAINUIT\t 1200.75 ",
         {std::nullopt, std::nullopt, 1200, std::nullopt},
         {1995, 1200, 5985, 6030}},
        {"LaterLineWins",
         "MAINUIT\t 1200 \r\nMAINUIT\t 1300 ",
         {std::nullopt, std::nullopt, 1300, std::nullopt},
         {1995, 1300, 5985, 6030}},
        {"OtherLinesIgnored",
         "MAINUIX\t1\r\nMAINUIH \t1\r\n\r\nUDPENABLED\r\n",
         {},
         {1995, 1890, 5985, 6030}},
    }),
    testing_support::PrintedName());

TEST(UiFile, WritesTheWholeFileExampleByteForByte) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  Windows windows;
  // Saving takes the main window's four values from the window itself, so nothing has to be stored
  // in the placement first.
  windows.main.Move(1995, 1200, 4800, 3600);
  Placement placement;
  windows.editor.Show();
  windows.editor.Move(2000, 1000, 6000, 5000);
  // The editor's place gets into the placement by closing it, so the close has to come before the
  // save.
  EditorClose(placement, windows.editor);
  SaveUiFile(folder.Path("KDZui.dat"), placement, windows.main, kUs);
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("KDZui.dat")),
            "MAINUIH\t 3600 \r\n"
            "MAINUIW\t 4800 \r\n"
            "MAINUIT\t 1200 \r\n"
            "MAINUIL\t 1995 \r\n"
            "SD_EW\t 6000 \r\n"
            "SD_EL\t 2000 \r\n"
            "SD_EH\t 5000 \r\n"
            "SD_ET\t 1000 \r\n");
  // The listing shows that the save left no second file in the folder.
  EXPECT_EQ(folder.Listing(), "KDZui.dat;");
}

TEST(UiFile, WritesMembersAboveZeroInFileOrderForBothKinds) {
  Placement placement;
  placement.KindNames = {"Sd", "DS"};  // written as the kind names hold them
  // The order is width, left, height, top for the editor and then the picker. Zeros and the -1
  // write nothing, so of the eight members 1, 2, 3 and 4 remain, under _EW, _ET, _PL and _PT.
  placement.PlacementTable[0] = {1, 0, -1, 2, 0, 3, 0, 4};
  placement.PlacementTable[1] = {5, 6, 7, 8, 9, 10, 11, 32767};
  SettingsFileWriter writer;
  WritePlacementLines(writer, placement);
  EXPECT_EQ(writer.Content(),
            "Sd_EW\t 1 \r\nSd_ET\t 2 \r\nSd_PL\t 3 \r\nSd_PT\t 4 \r\n"
            "DS_EW\t 5 \r\nDS_EL\t 6 \r\nDS_EH\t 7 \r\nDS_ET\t 8 \r\n"
            "DS_PW\t 9 \r\nDS_PL\t 10 \r\nDS_PH\t 11 \r\nDS_PT\t 32767 \r\n");
}

TEST(UiFile, WritesMainWindowValuesAsTheWindowReportsThem) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  Windows windows;
  // Fractions and negative edges show the difference from the table entries: the main window's
  // values are written unrounded, and edges below zero are written too.
  windows.main.Move(-60.5f, -15, 4800.25f, 3600);
  SaveUiFile(folder.Path("KDZui.dat"), Placement{}, windows.main, kGerman);
  EXPECT_EQ(TempFolder::ReadBytes(folder.Path("KDZui.dat")),
            "MAINUIH\t 3600 \r\nMAINUIW\t 4800,25 \r\nMAINUIT\t-15 \r\nMAINUIL\t-60,5 \r\n");

  Placement next;
  LoadUiFile(folder.Path("KDZui.dat"), next, kGerman);
  // Reading brings the values to whole numbers by rounding down, so 4800,25 gives 4800 and -60,5
  // gives -61, not -60.
  EXPECT_EQ(next.MainWindow, (MainWindowPlacement{3600, 4800, -15, -61}));
}

TEST(UiFile, AMissingFileChangesNothing) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  Windows windows;
  Placement placement;
  // A value set beforehand must survive. Loading without a file leaves the record alone and
  // doesn't reset it to defaults.
  placement.PlacementTable[1].PickerTop = 77;
  const Placement before = placement;
  LoadUiFile(folder.Path("KDZui.dat"), placement, kUs);
  ApplyMainWindowPlacement(placement, windows.main);
  EXPECT_EQ(placement.PlacementTable, before.PlacementTable);
  EXPECT_EQ(placement.MainWindow, MainWindowPlacement{});
  EXPECT_EQ(Of(windows.main), (Geometry{1995, 1890, 5985, 6030}));
}

TEST(UiFile, ASaveThatCannotBeWrittenReturnsAndKeepsTheOldFile) {
  TempFolder folder;
  ASSERT_TRUE(folder.Created());
  Windows windows;
  // The folder named in the path doesn't exist. The save must return without creating it, which
  // the empty listing confirms.
  SaveUiFile(folder.Path("absent/KDZui.dat"), Placement{}, windows.main, kUs);
  EXPECT_EQ(folder.Listing(), "");

  const std::string path = folder.Path("KDZui.dat");
  TempFolder::WriteBytes(path, "MAINUIH\t 100 \r\n");
  // Checked with an assertion because the rest of the test means nothing if the file can still be
  // written to.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  SaveUiFile(path, Placement{}, windows.main, kUs);
  EXPECT_EQ(TempFolder::ReadBytes(path), "MAINUIH\t 100 \r\n");
}

// One run of the program as far as placement goes: start-up reads the file and places the main
// window; the operator uses the windows; the exit writes the file.
class RunsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Created()); }
  std::string Path() const { return folder_.Path("KDZui.dat"); }
  // Lives for the whole test, while each block below builds its own windows and placement. The
  // file in this folder is therefore the one thing that passes from one run to the next.
  TempFolder folder_;
};

TEST_F(RunsTest, NoFileThenTheEditorOnceThenTheNextStartUp) {
  // Both places are declared outside the blocks, so the second run can compare its windows with
  // where the first run left them.
  Geometry editorClosedAt{};
  Geometry mainLeftAt{};
  {
    Windows windows;
    Placement placement;
    LoadUiFile(Path(), placement, kUs);
    ApplyMainWindowPlacement(placement, windows.main);
    windows.main.Show();

    const Geometry design = Of(windows.editor);
    EditorOpen(placement, windows.editor);
    EXPECT_EQ(Of(windows.editor), design);  // the design placement the first time
    // Resized through the driver, as the operator would do it. The Move that follows changes just
    // the edges and passes on the size the window has now.
    windows.driver.Resize(windows.editor, 7200, 5400);
    windows.editor.Move(2400, 1500, windows.editor.Width(), windows.editor.Height());
    editorClosedAt = Of(windows.editor);
    EditorClose(placement, windows.editor);

    windows.main.Move(3000, 2000, 6500, 5000);
    // Taken right before the save, since the file gets the main window's place as it is at that
    // moment.
    mainLeftAt = Of(windows.main);
    SaveUiFile(Path(), placement, windows.main, kUs);
  }
  EXPECT_EQ(TempFolder::ReadBytes(Path()),
            "MAINUIH\t 5000 \r\nMAINUIW\t 6500 \r\nMAINUIT\t 2000 \r\nMAINUIL\t 3000 \r\n"
            "SD_EW\t 7200 \r\nSD_EL\t 2400 \r\nSD_EH\t 5400 \r\nSD_ET\t 1500 \r\n");
  {
    Windows windows;
    Placement placement;
    LoadUiFile(Path(), placement, kUs);
    ApplyMainWindowPlacement(placement, windows.main);
    windows.main.Show();
    EXPECT_EQ(Of(windows.main), mainLeftAt);
    EditorOpen(placement, windows.editor);
    EXPECT_EQ(Of(windows.editor), editorClosedAt);
  }
}

TEST_F(RunsTest, EdgesAtZeroOrBelowAreNeitherAppliedNorWritten) {
  {
    Windows windows;
    Placement placement;
    // An edge at zero and one below it. The close stores both in the placement, but neither SD_EL
    // nor SD_ET may appear in the file.
    windows.editor.Move(0, -300, 7000, 5000);
    EditorClose(placement, windows.editor);
    EXPECT_EQ(placement.PlacementTable[0].EditorTop, -300);
    SaveUiFile(Path(), placement, windows.main, kUs);
  }
  EXPECT_EQ(TempFolder::ReadBytes(Path()),
            "MAINUIH\t 6030 \r\nMAINUIW\t 5985 \r\nMAINUIT\t 1890 \r\nMAINUIL\t 1995 \r\n"
            "SD_EW\t 7000 \r\nSD_EH\t 5000 \r\n");
  {
    Windows windows;
    Placement placement;
    // Adds a line that saving wouldn't write, to show that loading accepts a negative edge
    // although opening doesn't apply it.
    TempFolder::WriteBytes(Path(), TempFolder::ReadBytes(Path()) + "SD_EL\t-300\r\n");
    LoadUiFile(Path(), placement, kUs);
    EXPECT_EQ(placement.PlacementTable[0].EditorLeft, -300);  // stored as read
    EditorOpen(placement, windows.editor);
    EXPECT_EQ(Of(windows.editor), (Geometry{1500, 900, 7000, 5000}));  // the design edges
    // The editor isn't closed before this save, so the placement still holds -300. The line added
    // by hand must disappear from the file.
    SaveUiFile(Path(), placement, windows.main, kUs);
  }
  EXPECT_EQ(TempFolder::ReadBytes(Path()).find("SD_EL"), std::string::npos);
}

TEST_F(RunsTest, BothKindsKeepTheirOwnPlacements) {
  {
    Windows windows;
    Placement placement;
    EditorOpen(placement, windows.editor);
    windows.editor.Move(100, 200, 6000, 4000);
    EditorClose(placement, windows.editor);

    // From here on the same editor form works for the sets kind, so its next close fills entry 1
    // and leaves the 6000 by 4000 of kind 0 alone.
    placement.EditorKind = kSetsKind;
    PickerResume(placement, windows.picker);
    windows.picker.Move(300, 400, 4500, 3500);
    PickerSuspend(placement, windows.picker);
    EditorOpen(placement, windows.editor);  // the sets kind: nothing remembered yet
    windows.editor.Move(500, 600, 8000, 6000);
    EditorClose(placement, windows.editor);
    // Puts the picker back to the place stored by the suspend, so the close right after it stores
    // the same measures again.
    PickerResume(placement, windows.picker);
    PickerClose(placement, windows.picker);
    SaveUiFile(Path(), placement, windows.main, kUs);
  }
  Windows windows;
  Placement placement;
  LoadUiFile(Path(), placement, kUs);
  EXPECT_EQ(placement.PlacementTable[0], (PlacementEntry{6000, 100, 4000, 200, 0, 0, 0, 0}));
  // The editor's four measures come first, then the picker's: width 4500, left 300, height 3500
  // and top 400.
  EXPECT_EQ(placement.PlacementTable[1],
            (PlacementEntry{8000, 500, 6000, 600, 4500, 300, 3500, 400}));
  // A new placement starts with kind 0, whose picker members are empty, so the kind has to be set
  // before the resume.
  placement.EditorKind = kSetsKind;
  PickerResume(placement, windows.picker);
  EXPECT_EQ(Of(windows.picker), (Geometry{300, 400, 4500, 3500}));
}

// A window added since the first version (the link test): no line until it has been shown;
// then its measures, under its prefix, from run to run; lines the file had stay while it is not
// opened again.
TEST_F(RunsTest, AToolWindowWritesItsLinesOnlyOnceShownAndKeepsThemFromRunToRun) {
  const std::string mainLines =
      "MAINUIH\t 6030 \r\nMAINUIW\t 5985 \r\nMAINUIT\t 1890 \r\nMAINUIL\t 1995 \r\n";
  {
    Windows windows;
    Placement placement;
    LoadUiFile(Path(), placement, kUs);
    // Neither a file nor an opened tool window came before this save, so it must write the main
    // window's lines and nothing else.
    SaveUiFile(Path(), placement, windows.main, kUs);
  }
  EXPECT_EQ(TempFolder::ReadBytes(Path()), mainLines) << "never shown: no line";
  {
    Windows windows;
    forms::Form& tool = windows.driver.System().CreateForm("LinkTest");
    tool.Move(700, 800, 9000, 7000);
    Placement placement;
    LoadUiFile(Path(), placement, kUs);
    ToolWindowOpen(placement, ToolWindow::LinkTest, tool);
    EXPECT_EQ(Of(tool), (Geometry{700, 800, 9000, 7000})) << "nothing known: the design place";
    // A negative left edge and a width with a fraction. Unlike the editor's measures, both have to
    // reach the file unchanged when it is saved in the same run.
    tool.Move(-120, 300, 9600.5f, 8000);
    ToolWindowClose(placement, ToolWindow::LinkTest, tool);
    EXPECT_FALSE(tool.Visible());
    SaveUiFile(Path(), placement, windows.main, kUs);
  }
  const std::string toolLines = "LTH\t 8000 \r\nLTW\t 9600.5 \r\nLTT\t 300 \r\nLTL\t-120 \r\n";
  EXPECT_EQ(TempFolder::ReadBytes(Path()), mainLines + toolLines);
  {
    Windows windows;
    Placement placement;
    LoadUiFile(Path(), placement, kUs);  // the window stays closed this time
    // The members stand in the order height, width, top, left. The width of 9600.5 was rounded
    // down to 9600 on reading, so the save below writes 9600.
    EXPECT_EQ(placement.Of(ToolWindow::LinkTest), (ToolWindowPlacement{8000, 9600, 300, -120}));
    SaveUiFile(Path(), placement, windows.main, kUs);
  }
  EXPECT_EQ(TempFolder::ReadBytes(Path()),
            mainLines + "LTH\t 8000 \r\nLTW\t 9600 \r\nLTT\t 300 \r\nLTL\t-120 \r\n")
      << "as read: whole twips";
  Windows windows;
  forms::Form& tool = windows.driver.System().CreateForm("LinkTest");
  Placement placement;
  // A height too small for a window and no lines for the edges, with the first key in lower case
  // and followed by an equals sign.
  TempFolder::WriteBytes(Path(), mainLines + "lth=20\r\nLTW\t 9600 \r\n");
  LoadUiFile(Path(), placement, kUs);
  // Applies the width of 9600 as read. The height of 20 is raised until the client area has its
  // minimum, with the frame added on top.
  ToolWindowOpen(placement, ToolWindow::LinkTest, tool);
  EXPECT_EQ(tool.Width(), 9600);
  EXPECT_EQ(tool.Height(), tool.FrameHeight() + kMinimumClientHeight) << "raised to the minimum";
  EXPECT_TRUE(tool.Visible());
}

}  // namespace
}  // namespace settings
