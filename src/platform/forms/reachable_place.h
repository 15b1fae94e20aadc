#pragma once
// Keeping a window within the operator's reach: a window whose title bar is (nearly) off every
// screen cannot be taken hold of and moved back. A place that leaves enough of the title bar on
// a screen stands as it is, partly off screen included.

#include <optional>
#include <vector>

#include "platform/forms/services.h"

namespace forms {

// How much of the title bar's width must lie on the screens, in pixels.
inline constexpr int kReachableTitlePixels = 40;

struct Place {
  Twips left = 0;
  Twips top = 0;
  bool operator==(const Place&) const = default;
};

// The place a window must move to, or nothing when it can stay. `window` is the outer rectangle,
// `titleHeight` the frame above the client (the title bar with the top edge; a window without a
// frame counts its top row). It stays when at least `leastShown` of its title bar's middle line
// lies on the work areas. Otherwise it moves onto the work area nearest that line: wholly, when it
// fits; its top-left corner at the area's, on an axis where it does not. Without work areas every
// place stands.
std::optional<Place> ReachablePlace(const ScreenArea& window, Twips titleHeight,
                                    const std::vector<ScreenArea>& workAreas, Twips leastShown);

}  // namespace forms
