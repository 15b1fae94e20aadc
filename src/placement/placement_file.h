#pragma once
// KDZui.dat, the window placement file: the main window's measures, then every remembered
// placement member above 0, one key, TAB and value per line.
//
// Written in this order: "MAINUIH", "MAINUIW", "MAINUIT", "MAINUIL" (the main window's height,
// width, top and left, single-precision with the regional decimal separator), then for kind 0
// and then kind 1 the members EditorWidth, EditorLeft, EditorHeight, EditorTop, PickerWidth,
// PickerLeft, PickerHeight, PickerTop under the kind name and the suffixes "_EW", "_EL", "_EH",
// "_ET", "_PW", "_PL", "_PH", "_PT", then for each tool window whose measures are known, its
// prefix with "H", "W", "T" and "L" ("LTH", ...) for each known measure, in the main window's
// number form. Read in any order, keys
// in any case, any separator.

#include <string>
#include <string_view>

#include "platform/forms/form.h"
#include "platform/text/regional.h"
#include "settings/placement.h"
#include "settings/settings_file_writer.h"

namespace settings {

// One line of the file as a placement member: the key in capitals has the kind names cut off
// its front, kind 0's and then kind 1's (each tried against what the one before left); when what
// a cut leaves is "_", then "E" or "P", then "H", "W", "T" or "L", that member of that kind
// becomes ValInteger of the value (0 when it does not read as a whole 16-bit number, negative
// values as read). Returns whether a member was set.
bool ReadPlacementLine(std::string_view line, Placement& placement,
                       const text::RegionalSettings& regional);

// The lines of every member above 0 of both kinds, in file order, each 16-bit number in its
// written form (" 6000 ").
void WritePlacementLines(SettingsFileWriter& writer, const Placement& placement);

// Reads the file into the placement table and records the main window's measures in
// placement.MainWindow and the tool windows' in placement.ToolWindows (ValInteger of each
// value, applied later by ApplyMainWindowPlacement and ToolWindowOpen).
// Lines with other keys are ignored. A file that cannot be opened changes nothing.
void LoadUiFile(const std::string& path, Placement& placement,
                const text::RegionalSettings& regional);

// Replaces the file with the main window's current measures, the placement table and the known
// measures of the tool windows. A file that
// cannot be written leaves the previous one whole; nothing is reported, so the exit goes on.
void SaveUiFile(const std::string& path, const Placement& placement, const forms::Form& mainWindow,
                const text::RegionalSettings& regional);

}  // namespace settings
