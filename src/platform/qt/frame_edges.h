#pragma once
// What a window manager draws around a top-level window, in pixels on each side (the top edge
// with the title bar).

namespace qtview {

struct FrameEdges {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const FrameEdges&) const = default;
};

}  // namespace qtview
