#pragma once
// Keeping a window within the work area of its screen: a window larger than the area (a size
// remembered on a larger screen, or designed for one) would put its edges, its status line among
// them, where the operator cannot see or reach them.

#include <optional>
#include <vector>

#include "platform/forms/services.h"

namespace forms {

enum class FitPlace {
  kKeep,     // a place the operator chose: only an axis whose size is cut moves
  kMoveOnto  // a place of the design: moved, as little as may be, to lie wholly on the area
};

// The outer rectangle the window takes on the work area it lies most on (the nearest one when it
// lies on none): each measure larger than the area's cut to it, that axis then starting at the
// area's edge; with FitPlace::kMoveOnto the rest moved onto the area too. Nothing when the
// window stays as it is, or there are no work areas.
std::optional<ScreenArea> FittedWindow(const ScreenArea& window,
                                       const std::vector<ScreenArea>& workAreas, FitPlace place);

}  // namespace forms
