#pragma once
// Closing, opening, suspending and resuming the editor and picker windows of the current editor
// kind while remembering or applying their placement, and placing the main window as the
// placement file says.
//
// Remembering: a window's height, top, width and left, as it reports them, are each rounded to
// the nearest whole twip (an exact half to the even neighbour) and stored whatever their sign;
// a measure beyond the 16-bit range is stored as the nearest 16-bit value (-32768 or 32767).
//
// Applying: a width or height below kMinimumClientWidth / kMinimumClientHeight plus the window's
// frame is raised to that, so that no remembered or read value makes a window without a usable
// client area. The stored values themselves are never changed by applying them. A window shows
// no larger than the work area of its screen (Form::Show); one whose place is not remembered
// moves wholly onto that area, since its design's place suits a larger screen.

#include "platform/forms/form.h"
#include "platform/forms/types.h"
#include "settings/placement.h"

namespace settings {

inline constexpr forms::Twips kMinimumClientWidth = 1200;
inline constexpr forms::Twips kMinimumClientHeight = 360;

// Stores the editor's height, top, width and left in the current entry, then hides the editor.
void EditorClose(Placement& placement, forms::Form& editor);

// Applies the current entry's EditorHeight, EditorTop, EditorWidth and EditorLeft, in this order
// and each only when above 0 (otherwise the window keeps what it has, its design value the first
// time), then shows the editor, not modal.
void EditorOpen(const Placement& placement, forms::Form& editor);

// Stores the picker's height, top, width and left in the current entry, then hides the picker.
void PickerClose(Placement& placement, forms::Form& picker);

// Stores the picker's placement as PickerClose does, then disables the picker instead of hiding
// it: it stays on screen but takes no input while the set editor is open.
void PickerSuspend(Placement& placement, forms::Form& picker);

// Enables the picker, applies the current entry's PickerHeight, PickerTop, PickerWidth and
// PickerLeft as EditorOpen does, then shows the picker, not modal.
void PickerResume(const Placement& placement, forms::Form& picker);

// Remembers a tool window's outer height, top, width and left as it reports them (as the main
// window's are written); from then on they are written to the placement file.
void RememberToolWindow(Placement& placement, ToolWindow which, const forms::Form& window);

// Remembers the tool window's measures, then hides it.
void ToolWindowClose(Placement& placement, ToolWindow which, forms::Form& window);

// Applies the tool window's known measures (the minimum size above holds; 0 and negative edges as
// known), then shows it, not modal. Measures not known stay as the window has them.
void ToolWindowOpen(const Placement& placement, ToolWindow which, forms::Form& window);

// Applies to the main window the measures the placement file gave it, as read: 0 and negative
// edges too (only the minimum size above holds). Measures the file did not have stay as the
// window has them.
void ApplyMainWindowPlacement(const Placement& placement, forms::Form& mainWindow);

}  // namespace settings
