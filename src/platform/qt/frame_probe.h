#pragma once
// What a window manager adds around a window, asked before any window of the program is shown,
// so that the model's outer measures of a form are right from its first load (a window placed
// from remembered outer measures must come back at the same size, run after run).

#include <optional>

#include "platform/qt/frame_edges.h"

struct _XDisplay;  // Xlib's Display

namespace qtview {

// On an X display: nothing around windows without a window manager; what an EWMH manager reports
// for a new normal window (_NET_REQUEST_FRAME_EXTENTS, waiting at most `timeoutMs`); nothing known
// when the manager does not answer, or without a display. With `shared` (a connection already
// open, the toolkit's) the manager is looked for there, and a connection of the probe's own (for
// the answer's events) is opened only when there is a manager to ask.
std::optional<FrameEdges> ProbeX11Frame(int timeoutMs, _XDisplay* shared = nullptr);

}  // namespace qtview
