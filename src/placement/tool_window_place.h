#pragma once
// Where a tool window (the log, Peers, Rates) shows: the place kept under its kind in the
// placement, or, for a window its opener places (a capture file's), where it stands. The windows
// share the rule: an open window is brought forward where the operator left it, a closed one
// shows at its remembered place, and its place is remembered as it closes and at the exit.

#include <optional>

#include "platform/forms/form.h"
#include "settings/placement.h"

namespace settings {

class ToolWindowPlace {
 public:
  // remembered: the kind its place is kept under; nothing for a window its opener places.
  ToolWindowPlace(Placement& placement, std::optional<ToolWindow> remembered)
      : placement_(&placement), remembered_(remembered) {}

  // Shows the window. False when it was open already (brought forward, not moved); true when it
  // has just opened, at its remembered place: the caller fits its controls to it (a place applied
  // before the form loaded raises no resize) and starts what refreshes it.
  bool Open(forms::Form& window) const;
  // Hides the window, its place remembered first.
  void Hide(forms::Form& window);
  // Remembers the place of an open window (at the exit); nothing for a closed one.
  void Remember(const forms::Form& window);

 private:
  Placement* placement_;
  std::optional<ToolWindow> remembered_;
};

}  // namespace settings
