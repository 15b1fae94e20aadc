#pragma once
// The remembered placement of the record editor and the set picker, one entry per editor kind,
// and the main window's placement as the placement file last gave it. All measures are twips.
// The network setup, kind 2, came later: its lines ("EX_EW", ...) appear in the file only once
// its editor has been used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace settings {

inline constexpr int16_t kSystemSetupKind = 0;
inline constexpr int16_t kSetsKind = 1;
inline constexpr int16_t kNetworkSetupKind = 2;
// The packet editor of the packets window, kind 3: its lines ("PE_EW", ...) likewise.
inline constexpr int16_t kPacketEditorKind = 3;
inline constexpr std::size_t kEditorKinds = 4;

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

// The windows added since the first version (the link test, the traffic log): each remembered
// under a key prefix of its own, its lines (prefix and "H", "W", "T", "L") written only once the
// file had them or the window has been shown, so a placement file of a copy that never opened one
// stays exactly as it was.
enum class ToolWindow { LinkTest = 0, Log = 1, Peers = 2, Rates = 3, Packets = 4, Replay = 5 };
inline constexpr std::size_t kToolWindowCount = 6;
// The key prefix of each, by ToolWindow.
inline constexpr std::array<const char*, kToolWindowCount> kToolWindowPrefixes{
    "LT", "LOG", "PEERS", "RATES", "PK", "RP"};

// A tool window's outer measures as the file gave them or as the window was last left (the last
// line of each key wins, 0 and negative values as read), kept and written as the main window's
// are; nothing for a measure never known.
struct ToolWindowPlacement {
  std::optional<float> Height;
  std::optional<float> Width;
  std::optional<float> Top;
  std::optional<float> Left;

  bool operator==(const ToolWindowPlacement&) const = default;
};

// The program's placement state. A fresh one is what start-up creates: every member 0, the
// system setup kind current, the kind names "SD", "DS" and "EX".
struct Placement {
  std::array<PlacementEntry, kEditorKinds> PlacementTable{};  // indexed by EditorKind
  int16_t EditorKind = kSystemSetupKind;  // whose editor or picker is in use: 0, 1 or 2
  std::array<std::string, kEditorKinds> KindNames{"SD", "DS", "EX",
                                                  "PE"};            // key prefixes of its lines
  MainWindowPlacement MainWindow;                                   // filled by LoadUiFile
  std::array<ToolWindowPlacement, kToolWindowCount> ToolWindows{};  // by ToolWindow

  ToolWindowPlacement& Of(ToolWindow window) { return ToolWindows[static_cast<int>(window)]; }
  const ToolWindowPlacement& Of(ToolWindow window) const {
    return ToolWindows[static_cast<int>(window)];
  }

  // The entry of the current kind; an EditorKind that is no kind counts as 0.
  PlacementEntry& Current() { return PlacementTable[CurrentIndex()]; }
  const PlacementEntry& Current() const { return PlacementTable[CurrentIndex()]; }

 private:
  std::size_t CurrentIndex() const {
    return EditorKind >= 0 && static_cast<std::size_t>(EditorKind) < kEditorKinds
               ? static_cast<std::size_t>(EditorKind)
               : 0;
  }
};

}  // namespace settings
