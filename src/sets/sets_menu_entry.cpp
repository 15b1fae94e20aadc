/*
 * Adds the menu entry that opens the picker, which must outlive the entry's handler.
 */
#include "sets/sets_menu_entry.h"

namespace sets {

forms::MenuItem& AddSetsMenuEntry(forms::Form& mainWindow, SetPicker& picker) {
  forms::MenuItem& entry = mainWindow.AddMenu("menuSets", kSetsMenuCaption);
  entry.Click = [&picker](int) { picker.OpenSetPicker(); };
  return entry;
}

}  // namespace sets
