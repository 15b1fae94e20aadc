#pragma once
// What a window manager adds around a window, asked before any window of the program is shown,
// so that the model's outer measures of a form are right from its first load (a window placed
// from remembered outer measures must come back at the same size, run after run).

#include <optional>

#include "platform/qt/frame_edges.h"

namespace qtview {

// On an X display: nothing around windows without a window manager; what an EWMH manager reports
// for a new normal window (_NET_REQUEST_FRAME_EXTENTS, waiting at most `timeoutMs`); nothing known
// when the manager does not answer, or without a display.
std::optional<FrameEdges> ProbeX11Frame(int timeoutMs);

}  // namespace qtview
