#include "platform/forms/reachable_place.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace forms {
namespace {

Twips Right(const ScreenArea& a) { return a.left + a.width; }
Twips Bottom(const ScreenArea& a) { return a.top + a.height; }

// The length of the segment [from, to) at height y that lies on the areas; overlapping areas
// (mirrored screens) count once.
Twips LengthShown(Twips from, Twips to, Twips y, const std::vector<ScreenArea>& areas) {
  std::vector<std::pair<Twips, Twips>> pieces;
  for (const ScreenArea& area : areas) {
    if (y < area.top || y >= Bottom(area)) continue;
    const Twips start = std::max(from, area.left);
    const Twips end = std::min(to, Right(area));
    if (start < end) pieces.emplace_back(start, end);
  }
  std::sort(pieces.begin(), pieces.end());
  Twips shown = 0;
  Twips reached = std::numeric_limits<Twips>::lowest();
  for (const auto& [start, end] : pieces) {
    const Twips begin = std::max(start, reached);
    if (end > begin) shown += end - begin;
    reached = std::max(reached, end);
  }
  return shown;
}

Twips DistanceTo(const ScreenArea& area, Twips x, Twips y) {
  const Twips dx = std::max({area.left - x, Twips{0}, x - Right(area)});
  const Twips dy = std::max({area.top - y, Twips{0}, y - Bottom(area)});
  return std::hypot(dx, dy);
}

// The edge that puts [edge, edge + length) within [start, start + room), moving it as little as
// possible; the area's start when it does not fit.
Twips Within(Twips edge, Twips length, Twips start, Twips room) {
  if (length >= room) return start;
  return std::clamp(edge, start, start + room - length);
}

}  // namespace

std::optional<Place> ReachablePlace(const ScreenArea& window, Twips titleHeight,
                                    const std::vector<ScreenArea>& workAreas, Twips leastShown) {
  if (workAreas.empty()) return std::nullopt;
  const Twips middle = window.top + std::max(titleHeight, Twips{0}) / 2;
  const Twips needed = std::min(leastShown, window.width);
  if (LengthShown(window.left, Right(window), middle, workAreas) >= needed) return std::nullopt;
  const Twips centre = window.left + window.width / 2;
  const ScreenArea* nearest = &workAreas.front();
  for (const ScreenArea& area : workAreas) {
    if (DistanceTo(area, centre, middle) < DistanceTo(*nearest, centre, middle)) nearest = &area;
  }
  return Place{Within(window.left, window.width, nearest->left, nearest->width),
               Within(window.top, window.height, nearest->top, nearest->height)};
}

}  // namespace forms
