#include "settings/window_placement.h"

#include <algorithm>
#include <cstdint>

#include "settings/rounding.h"

namespace settings {
namespace {

// Round16 keeps the result within 16 bits: 40000 twips are remembered as 32767.
int16_t Remembered(forms::Twips measure) { return Round16(static_cast<double>(measure)); }

forms::Twips AtLeastWidth(const forms::Form& window, forms::Twips width) {
  // Widths here are outer widths, so the frame is added to the client minimum: with a frame of 120
  // twips, a remembered 500 is raised to 1320.
  return std::max(width, window.FrameWidth() + kMinimumClientWidth);
}

forms::Twips AtLeastHeight(const forms::Form& window, forms::Twips height) {
  return std::max(height, window.FrameHeight() + kMinimumClientHeight);
}

struct Measures {
  int16_t height, top, width, left;
};

Measures Remember(const forms::Form& window) {
  return {Remembered(window.Height()), Remembered(window.Top()), Remembered(window.Width()),
          Remembered(window.Left())};
}

void ApplyPositive(forms::Form& window, int16_t height, int16_t top, int16_t width, int16_t left) {
  if (height > 0) window.SetHeight(AtLeastHeight(window, height));
  if (top > 0) window.SetTop(top);
  if (width > 0) window.SetWidth(AtLeastWidth(window, width));
  if (left > 0) window.SetLeft(left);
}

void RememberPicker(Placement& placement, const forms::Form& picker) {
  const Measures measures = Remember(picker);
  PlacementEntry& entry = placement.Current();
  entry.PickerHeight = measures.height;
  entry.PickerTop = measures.top;
  entry.PickerWidth = measures.width;
  entry.PickerLeft = measures.left;
}

}  // namespace

void EditorClose(Placement& placement, forms::Form& editor) {
  const Measures measures = Remember(editor);
  PlacementEntry& entry = placement.Current();
  entry.EditorHeight = measures.height;
  entry.EditorTop = measures.top;
  entry.EditorWidth = measures.width;
  entry.EditorLeft = measures.left;
  editor.Hide();
}

void EditorOpen(const Placement& placement, forms::Form& editor) {
  const PlacementEntry& entry = placement.Current();
  ApplyPositive(editor, entry.EditorHeight, entry.EditorTop, entry.EditorWidth, entry.EditorLeft);
  editor.Show();
}

void PickerClose(Placement& placement, forms::Form& picker) {
  RememberPicker(placement, picker);
  picker.Hide();
}

void PickerSuspend(Placement& placement, forms::Form& picker) {
  RememberPicker(placement, picker);
  picker.SetEnabled(false);
}

void PickerResume(const Placement& placement, forms::Form& picker) {
  picker.SetEnabled(true);
  const PlacementEntry& entry = placement.Current();
  ApplyPositive(picker, entry.PickerHeight, entry.PickerTop, entry.PickerWidth, entry.PickerLeft);
  picker.Show();
}

// Only places the window; unlike ToolWindowOpen it does not show it.
void ApplyMainWindowPlacement(const Placement& placement, forms::Form& mainWindow) {
  const MainWindowPlacement& main = placement.MainWindow;
  if (main.Height) mainWindow.SetHeight(AtLeastHeight(mainWindow, *main.Height));
  if (main.Width) mainWindow.SetWidth(AtLeastWidth(mainWindow, *main.Width));
  if (main.Top) mainWindow.SetTop(*main.Top);
  if (main.Left) mainWindow.SetLeft(*main.Left);
}

}  // namespace settings
