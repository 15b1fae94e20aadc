#include "placement/placement_file.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "settings/settings_file_reader.h"
#include "settings/settings_line.h"
#include "settings/upper_case.h"
#include "settings/value_conversions.h"

namespace settings {
namespace {

// The members in file order, with the two letters after "_" that name them.
struct MemberKey {
  char window;
  char measure;
  int16_t PlacementEntry::*member;
};

constexpr MemberKey kMembers[] = {
    {'E', 'W', &PlacementEntry::EditorWidth},  {'E', 'L', &PlacementEntry::EditorLeft},
    {'E', 'H', &PlacementEntry::EditorHeight}, {'E', 'T', &PlacementEntry::EditorTop},
    {'P', 'W', &PlacementEntry::PickerWidth},  {'P', 'L', &PlacementEntry::PickerLeft},
    {'P', 'H', &PlacementEntry::PickerHeight}, {'P', 'T', &PlacementEntry::PickerTop},
};

int16_t PlacementEntry::*MemberNamed(std::string_view suffix) {
  if (suffix.size() != 3 || suffix[0] != '_') return nullptr;
  for (const MemberKey& key : kMembers) {
    if (suffix[1] == key.window && suffix[2] == key.measure) return key.member;
  }
  return nullptr;
}

std::optional<int16_t> MainWindowPlacement::*MainKeyNamed(std::string_view key) {
  if (key == "MAINUIH") return &MainWindowPlacement::Height;
  if (key == "MAINUIW") return &MainWindowPlacement::Width;
  if (key == "MAINUIT") return &MainWindowPlacement::Top;
  if (key == "MAINUIL") return &MainWindowPlacement::Left;
  return nullptr;
}

// The tool window and measure a key names: a tool window's prefix and one of "H", "W", "T", "L".
std::optional<float>* ToolKeyNamed(std::string_view key, Placement& placement) {
  for (std::size_t window = 0; window < kToolWindowCount; ++window) {
    const std::string_view prefix = kToolWindowPrefixes[window];
    if (key.size() != prefix.size() + 1 || !key.starts_with(prefix)) continue;
    ToolWindowPlacement& place = placement.ToolWindows[window];
    switch (key.back()) {
      case 'H':
        return &place.Height;
      case 'W':
        return &place.Width;
      case 'T':
        return &place.Top;
      case 'L':
        return &place.Left;
      default:
        return nullptr;
    }
  }
  return nullptr;
}

void WriteToolWindowLines(SettingsFileWriter& writer, const Placement& placement,
                          const text::RegionalSettings& regional) {
  for (std::size_t window = 0; window < kToolWindowCount; ++window) {
    const ToolWindowPlacement& place = placement.ToolWindows[window];
    const std::string_view prefix = kToolWindowPrefixes[window];
    const std::pair<const char*, const std::optional<float>*> measures[] = {
        {"H", &place.Height}, {"W", &place.Width}, {"T", &place.Top}, {"L", &place.Left}};
    for (const auto& [suffix, value] : measures) {
      if (*value) writer.WriteSettingsLine({prefix, suffix, "\t"}, **value, regional);
    }
  }
}

}  // namespace

bool ReadPlacementLine(std::string_view line, Placement& placement,
                       const text::RegionalSettings& regional) {
  const std::string key = LineKey(line);
  std::string_view rest = key;
  bool used = false;
  for (size_t kind = 0; kind < placement.PlacementTable.size(); ++kind) {
    const std::string name = UpperCase(placement.KindNames[kind]);
    if (!rest.starts_with(name)) continue;
    rest.remove_prefix(name.size());
    if (int16_t PlacementEntry::*member = MemberNamed(rest)) {
      placement.PlacementTable[kind].*member = ValInteger(LineValue(line), regional);
      used = true;
    }
  }
  return used;
}

void WritePlacementLines(SettingsFileWriter& writer, const Placement& placement) {
  for (size_t kind = 0; kind < placement.PlacementTable.size(); ++kind) {
    for (const MemberKey& key : kMembers) {
      const int16_t value = placement.PlacementTable[kind].*key.member;
      if (value <= 0) continue;
      const char suffix[] = {'_', key.window, key.measure, '\0'};
      writer.WriteSettingsLine({placement.KindNames[kind], suffix, "\t"}, value);
    }
  }
}

void LoadUiFile(const std::string& path, Placement& placement,
                const text::RegionalSettings& regional) {
  auto reader = SettingsFileReader::Open(path);
  if (!reader) return;
  while (!reader->EndOfFile()) {
    const std::string line = reader->ReadSettingsLine();
    if (ReadPlacementLine(line, placement, regional)) continue;
    const std::string key = LineKey(line);
    if (auto member = MainKeyNamed(key)) {
      placement.MainWindow.*member = ValInteger(LineValue(line), regional);
    } else if (std::optional<float>* measure = ToolKeyNamed(key, placement)) {
      *measure = ValInteger(LineValue(line), regional);
    }
  }
}

void SaveUiFile(const std::string& path, const Placement& placement, const forms::Form& mainWindow,
                const text::RegionalSettings& regional) {
  SettingsFileWriter writer;
  writer.WriteSettingsLine({"MAINUIH", "\t"}, mainWindow.Height(), regional);
  writer.WriteSettingsLine({"MAINUIW", "\t"}, mainWindow.Width(), regional);
  writer.WriteSettingsLine({"MAINUIT", "\t"}, mainWindow.Top(), regional);
  writer.WriteSettingsLine({"MAINUIL", "\t"}, mainWindow.Left(), regional);
  WritePlacementLines(writer, placement);
  WriteToolWindowLines(writer, placement, regional);
  // The exit goes on either way; a failed save has left the previous file whole.
  static_cast<void>(writer.Commit(path));
}

}  // namespace settings
