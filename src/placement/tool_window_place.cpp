#include "placement/tool_window_place.h"

#include "placement/window_placement.h"

namespace settings {

bool ToolWindowPlace::Open(forms::Form& window) const {
  if (window.Visible()) {
    window.Show();
    return false;
  }
  if (remembered_) {
    ToolWindowOpen(*placement_, *remembered_, window);
  } else {
    window.Show();
  }
  return true;
}

void ToolWindowPlace::Hide(forms::Form& window) {
  if (remembered_) {
    ToolWindowClose(*placement_, *remembered_, window);
  } else {
    window.Hide();
  }
}

void ToolWindowPlace::Remember(const forms::Form& window) {
  if (remembered_ && window.Visible()) RememberToolWindow(*placement_, *remembered_, window);
}

}  // namespace settings
