// The network setup's place in KDZui.dat: kind 2 under "EX", written only once it has been used.

#include <gtest/gtest.h>

#include <string>

#include "placement/placement_file.h"
#include "platform/text/regional.h"
#include "settings/placement.h"
#include "settings/settings_file_writer.h"

namespace settings {
namespace {

// Checks the network setup's placement entry on the level of lines, without windows or a file.
// Entries are written through a SettingsFileWriter and compared as text, then read back line by
// line. The last test checks which entry Current() picks for a kind.
const text::RegionalSettings kUs = text::RegionalSettings::UsEnglish();

TEST(NetworkPlacement, NothingIsWrittenForItUntilItHasAPlace) {
  Placement placement;
  placement.PlacementTable[kSystemSetupKind].EditorWidth = 6000;
  SettingsFileWriter writer;
  WritePlacementLines(writer, placement);
  EXPECT_EQ(writer.Content(), "SD_EW\t 6000 \r\n");
}

TEST(NetworkPlacement, ItsLinesComeAfterTheOtherKindsAndAreReadBack) {
  Placement placement;
  placement.PlacementTable[kSetsKind].PickerTop = 7;
  // The members stand in the order width, left, height, top, first for the editor and then for the
  // picker. The picker's zeros write no lines.
  placement.PlacementTable[kNetworkSetupKind] = {6100, 1500, 4200, 900, 0, 0, 0, 0};
  SettingsFileWriter writer;
  WritePlacementLines(writer, placement);
  EXPECT_EQ(writer.Content(),
            "DS_PT\t 7 \r\nEX_EW\t 6100 \r\nEX_EL\t 1500 \r\nEX_EH\t 4200 \r\nEX_ET\t 900 \r\n");

  Placement read;
  for (const char* line :
       {"DS_PT\t 7 ", "EX_EW\t 6100 ", "ex_el\t 1500 ", "EX_EH\t 4200 ", "EX_ET\t 900 "}) {
    EXPECT_TRUE(ReadPlacementLine(line, read, kUs)) << line;
  }
  EXPECT_EQ(read.PlacementTable, placement.PlacementTable);
}

TEST(NetworkPlacement, TheCurrentEntryFollowsTheKindAndAnUnknownKindIsTheSystemSetups) {
  Placement placement;
  placement.EditorKind = kNetworkSetupKind;
  placement.Current().EditorLeft = 42;
  EXPECT_EQ(placement.PlacementTable[kNetworkSetupKind].EditorLeft, 42);
  // Kinds 4 and -1 must both land on entry 0, never outside the table. They set different members,
  // so neither write can hide the other.
  placement.EditorKind = 4;  // a kind no editor has
  placement.Current().EditorLeft = 17;
  placement.EditorKind = -1;
  placement.Current().EditorTop = 18;
  EXPECT_EQ(placement.PlacementTable[kSystemSetupKind].EditorLeft, 17);
  EXPECT_EQ(placement.PlacementTable[kSystemSetupKind].EditorTop, 18);
}

}  // namespace
}  // namespace settings
