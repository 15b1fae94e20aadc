#pragma once
// The remembered placement of the record editor and the set picker, one entry per editor kind,
// and the main window's placement as the placement file last gave it. All measures are twips.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace settings {

inline constexpr int16_t kSystemSetupKind = 0;
inline constexpr int16_t kSetsKind = 1;

// A member of 0 means nothing is remembered for it. Only members above 0 are applied to a window
// or written to the file; members of 0 or below stay in memory and are otherwise ignored.
struct PlacementEntry {
  int16_t EditorWidth = 0;
  int16_t EditorLeft = 0;
  int16_t EditorHeight = 0;
  int16_t EditorTop = 0;
  int16_t PickerWidth = 0;
  int16_t PickerLeft = 0;
  int16_t PickerHeight = 0;
  int16_t PickerTop = 0;

  bool operator==(const PlacementEntry&) const = default;
};

// The main window's measures as the file said them (the last line of each key wins), 0 or
// negative included; nothing for a key the file did not have.
struct MainWindowPlacement {
  std::optional<int16_t> Height;
  std::optional<int16_t> Width;
  std::optional<int16_t> Top;
  std::optional<int16_t> Left;

  bool operator==(const MainWindowPlacement&) const = default;
};

// The traffic log window's place and size, kept as the main window's are, in the lines "LOGH",
// "LOGW", "LOGT" and "LOGL" after all others. They are written only once the log has been shown,
// in this run or (when the file had them) an earlier one, so the file of an operator who never
// opens the log stays as it was.
struct LogWindowPlacement {
  std::optional<float> Height;
  std::optional<float> Width;
  std::optional<float> Top;
  std::optional<float> Left;
  bool Used = false;  // shown in this run, or read from the file

  bool operator==(const LogWindowPlacement&) const = default;
};

// The program's placement state. A fresh one is what start-up creates: every member 0, the
// system setup kind current, the kind names "SD" and "DS".
struct Placement {
  std::array<PlacementEntry, 2> PlacementTable{};    // indexed by EditorKind
  int16_t EditorKind = kSystemSetupKind;             // whose editor or picker is in use: 0 or 1
  std::array<std::string, 2> KindNames{"SD", "DS"};  // key prefixes of each kind's lines
  MainWindowPlacement MainWindow;                    // filled by LoadUiFile
  LogWindowPlacement LogWindow;                      // read by LoadUiFile, kept by the log

  // The entry of the current kind; an EditorKind other than 1 counts as 0.
  PlacementEntry& Current() { return PlacementTable[EditorKind == kSetsKind ? 1 : 0]; }
  const PlacementEntry& Current() const { return PlacementTable[EditorKind == kSetsKind ? 1 : 0]; }
};

}  // namespace settings
