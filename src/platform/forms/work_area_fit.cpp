/*
 * Fits a window's rectangle to one work area. FittedWindow picks the area through AreaOf, then
 * treats the horizontal and vertical axes separately with FitAxis. It returns a rectangle only
 * when something changed, so a caller can skip the move.
 */
#include "platform/forms/work_area_fit.h"

#include <algorithm>
#include <cmath>

namespace forms {
namespace {

Twips Overlap(Twips from, Twips length, Twips areaFrom, Twips areaLength) {
  return std::max<Twips>(0,
                         std::min(from + length, areaFrom + areaLength) - std::max(from, areaFrom));
}

// Zero for a point inside the area, as both axis distances are then zero.
Twips DistanceTo(const ScreenArea& area, Twips x, Twips y) {
  const Twips dx = std::max({area.left - x, Twips{0}, x - (area.left + area.width)});
  const Twips dy = std::max({area.top - y, Twips{0}, y - (area.top + area.height)});
  return std::hypot(dx, dy);
}

const ScreenArea& AreaOf(const ScreenArea& window, const std::vector<ScreenArea>& areas) {
  const ScreenArea* best = &areas.front();
  Twips most = -1;
  for (const ScreenArea& area : areas) {
    const Twips shared = Overlap(window.left, window.width, area.left, area.width) *
                         Overlap(window.top, window.height, area.top, area.height);
    if (shared > most) {
      most = shared;
      best = &area;
    }
  }
  // No shared surface with any area, so the distance from the window's centre decides; on equal
  // distance the earlier candidate stays.
  if (most > 0) return *best;
  const Twips x = window.left + window.width / 2;
  const Twips y = window.top + window.height / 2;
  for (const ScreenArea& area : areas) {
    if (DistanceTo(area, x, y) < DistanceTo(*best, x, y)) best = &area;
  }
  return *best;
}

// One axis: [edge, edge + length) within [start, start + room).
void FitAxis(Twips& edge, Twips& length, Twips start, Twips room, FitPlace place) {
  if (length > room) {
    length = room;
    edge = start;
  } else if (place == FitPlace::kMoveOnto) {
    // On an area from 0 to 1000, a window 400 long at 800 moves to 600. The branch above
    // guarantees length <= room, which keeps the clamp's bounds in order.
    edge = std::clamp(edge, start, start + room - length);
  }
}

}  // namespace

std::optional<ScreenArea> FittedWindow(const ScreenArea& window,
                                       const std::vector<ScreenArea>& workAreas, FitPlace place) {
  if (workAreas.empty()) return std::nullopt;
  const ScreenArea& area = AreaOf(window, workAreas);
  ScreenArea fitted = window;
  FitAxis(fitted.left, fitted.width, area.left, area.width, place);
  FitAxis(fitted.top, fitted.height, area.top, area.height, place);
  if (fitted == window) return std::nullopt;
  return fitted;
}

}  // namespace forms
