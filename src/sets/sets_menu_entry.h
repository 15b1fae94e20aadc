#pragma once
// The way into the set picker from the main window.

#include "platform/forms/form.h"
#include "sets/set_picker.h"

namespace sets {

inline constexpr const char* kSetsMenuCaption = "Se&ts";

// Adds "Se&ts" to the window's menu bar as an entry without items, so that choosing it is
// itself the command: it opens the picker (SetPicker::OpenSetPicker). Returns the entry.
forms::MenuItem& AddSetsMenuEntry(forms::Form& mainWindow, SetPicker& picker);

}  // namespace sets
