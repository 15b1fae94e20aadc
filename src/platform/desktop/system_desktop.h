#pragma once
// The desktop and the end of the process as the running program has them.

#include <memory>

#include "platform/desktop/desktop.h"

struct _XDisplay;  // Xlib's Display

namespace desktop {

// The X11 desktop when an X display is reachable; otherwise a desktop without windows, on which
// no other copy of the program can be found. Over `shared` when one is given: a connection the
// program already has open (the toolkit's), which the desktop leaves open.
std::unique_ptr<Desktop> OpenSystemDesktop(_XDisplay* shared = nullptr);

// Ends the process at once with exit code 0: no handler, destructor or buffered write runs.
std::unique_ptr<ProcessControl> SystemProcessControl();

}  // namespace desktop
