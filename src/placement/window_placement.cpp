#include "placement/window_placement.h"

#include <algorithm>
#include <cstdint>

#include "settings/rounding.h"

namespace settings {
namespace {

int16_t Remembered(forms::Twips measure) { return Round16(static_cast<double>(measure)); }

forms::Twips AtLeastWidth(const forms::Form& window, forms::Twips width) {
  return std::max(width, window.FrameWidth() + kMinimumClientWidth);
}

forms::Twips AtLeastHeight(const forms::Form& window, forms::Twips height) {
  return std::max(height, window.FrameHeight() + kMinimumClientHeight);
}

// Where an entry keeps the measures of one of the two windows.
struct WindowMembers {
  int16_t PlacementEntry::*height;
  int16_t PlacementEntry::*top;
  int16_t PlacementEntry::*width;
  int16_t PlacementEntry::*left;
};

constexpr WindowMembers kEditorMembers{&PlacementEntry::EditorHeight, &PlacementEntry::EditorTop,
                                       &PlacementEntry::EditorWidth, &PlacementEntry::EditorLeft};
constexpr WindowMembers kPickerMembers{&PlacementEntry::PickerHeight, &PlacementEntry::PickerTop,
                                       &PlacementEntry::PickerWidth, &PlacementEntry::PickerLeft};

void Remember(Placement& placement, const WindowMembers& members, const forms::Form& window) {
  PlacementEntry& entry = placement.Current();
  entry.*members.height = Remembered(window.Height());
  entry.*members.top = Remembered(window.Top());
  entry.*members.width = Remembered(window.Width());
  entry.*members.left = Remembered(window.Left());
}

void ApplyPositive(const Placement& placement, const WindowMembers& members, forms::Form& window) {
  const PlacementEntry& entry = placement.Current();
  if (entry.*members.height > 0) window.SetHeight(AtLeastHeight(window, entry.*members.height));
  if (entry.*members.top > 0) window.SetTop(entry.*members.top);
  if (entry.*members.width > 0) window.SetWidth(AtLeastWidth(window, entry.*members.width));
  if (entry.*members.left > 0) window.SetLeft(entry.*members.left);
  // A place the operator never left it at is the design's, made for a large screen.
  if (entry.*members.top <= 0 || entry.*members.left <= 0) window.MoveOntoWorkArea();
}

}  // namespace

void EditorClose(Placement& placement, forms::Form& editor) {
  Remember(placement, kEditorMembers, editor);
  editor.Hide();
}

void EditorOpen(const Placement& placement, forms::Form& editor) {
  ApplyPositive(placement, kEditorMembers, editor);
  editor.Show();
}

void PickerClose(Placement& placement, forms::Form& picker) {
  Remember(placement, kPickerMembers, picker);
  picker.Hide();
}

void PickerSuspend(Placement& placement, forms::Form& picker) {
  Remember(placement, kPickerMembers, picker);
  picker.SetEnabled(false);
}

void PickerResume(const Placement& placement, forms::Form& picker) {
  picker.SetEnabled(true);
  ApplyPositive(placement, kPickerMembers, picker);
  picker.Show();
}

void RememberToolWindow(Placement& placement, ToolWindow which, const forms::Form& window) {
  ToolWindowPlacement& place = placement.Of(which);
  place.Height = window.Height();
  place.Top = window.Top();
  place.Width = window.Width();
  place.Left = window.Left();
}

void ToolWindowClose(Placement& placement, ToolWindow which, forms::Form& window) {
  RememberToolWindow(placement, which, window);
  window.Hide();
}

void ToolWindowOpen(const Placement& placement, ToolWindow which, forms::Form& window) {
  const ToolWindowPlacement& place = placement.Of(which);
  if (place.Height) window.SetHeight(AtLeastHeight(window, *place.Height));
  if (place.Width) window.SetWidth(AtLeastWidth(window, *place.Width));
  if (place.Top) window.SetTop(*place.Top);
  if (place.Left) window.SetLeft(*place.Left);
  if (!place.Top || !place.Left) window.MoveOntoWorkArea();
  window.Show();
}

void ApplyMainWindowPlacement(const Placement& placement, forms::Form& mainWindow) {
  const MainWindowPlacement& main = placement.MainWindow;
  if (main.Height) mainWindow.SetHeight(AtLeastHeight(mainWindow, *main.Height));
  if (main.Width) mainWindow.SetWidth(AtLeastWidth(mainWindow, *main.Width));
  if (main.Top) mainWindow.SetTop(*main.Top);
  if (main.Left) mainWindow.SetLeft(*main.Left);
}

}  // namespace settings
