// Any bytes as KDZui.dat, read under one of several regional settings (the first byte chooses):
// loaded and applied to a main window of the design size, which then shows (on the screen, when
// the place was out of reach), then saved from that window; the saved file, loaded and applied
// to a fresh window and saved again, gives the same bytes, and it keeps every remembered editor
// and picker measure above 0.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "placement/placement_file.h"
#include "placement/window_placement.h"
#include "platform/forms/headless_driver.h"
#include "platform/text/regional.h"
#include "settings/placement.h"

namespace {

const text::RegionalSettings kRegionals[] = {
    text::RegionalSettings::UsEnglish(),
    {",", ".", ".", ":"},
    {",", ",", "/", ":"},
    {"\xB7", " ", "-", "."},
    {"", "", "/", ":"},
};

// The placement a file gives, applied to a fresh main window of the design size that then
// shows, saved from it.
// Returns the table as it was read.
settings::Placement LoadApplySave(const std::string& path, const text::RegionalSettings& regional) {
  forms::HeadlessDriver driver;
  forms::Form& main = driver.System().CreateForm("MainUI");
  main.Move(1995, 1890, main.Width(), main.Height());
  main.SetClientSize(5865, 5310);
  settings::Placement placement;
  settings::LoadUiFile(path, placement, regional);
  settings::ApplyMainWindowPlacement(placement, main);
  main.Show();  // which brings a place out of reach onto the screen
  settings::SaveUiFile(path, placement, main, regional);
  return placement;
}

bool SameAbove0(const settings::PlacementEntry& a, const settings::PlacementEntry& b) {
  auto above0 = [](int16_t v) { return v > 0 ? v : int16_t{0}; };
  return above0(a.EditorWidth) == above0(b.EditorWidth) &&
         above0(a.EditorLeft) == above0(b.EditorLeft) &&
         above0(a.EditorHeight) == above0(b.EditorHeight) &&
         above0(a.EditorTop) == above0(b.EditorTop) &&
         above0(a.PickerWidth) == above0(b.PickerWidth) &&
         above0(a.PickerLeft) == above0(b.PickerLeft) &&
         above0(a.PickerHeight) == above0(b.PickerHeight) &&
         above0(a.PickerTop) == above0(b.PickerTop);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz::Check;
  if (size == 0) return 0;
  const text::RegionalSettings& regional = kRegionals[data[0] % std::size(kRegionals)];
  const std::string path = fuzz::ScratchPath("KDZui.dat");
  fuzz::WriteWholeFile(path, fuzz::Bytes(data + 1, size - 1));

  const settings::Placement loaded = LoadApplySave(path, regional);
  const std::string saved = fuzz::ReadWholeFile(path);
  const settings::Placement reloaded = LoadApplySave(path, regional);
  Check(fuzz::ReadWholeFile(path) == saved, "saving what was read back gives the same bytes");
  for (size_t kind = 0; kind < loaded.PlacementTable.size(); ++kind) {
    Check(SameAbove0(loaded.PlacementTable[kind], reloaded.PlacementTable[kind]),
          "the saved file keeps every remembered measure above 0");
  }
  Check(reloaded.MainWindow.Height && reloaded.MainWindow.Width && reloaded.MainWindow.Top &&
            reloaded.MainWindow.Left,
        "the saved file has the main window's four measures");
  return 0;
}
