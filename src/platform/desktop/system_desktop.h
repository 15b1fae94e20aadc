#pragma once
// The desktop and the end of the process as the running program has them.

#include <memory>

#include "platform/desktop/desktop.h"

namespace desktop {

// The X11 desktop when an X display is reachable; otherwise a desktop without windows, on which
// no other copy of the program can be found.
std::unique_ptr<Desktop> OpenSystemDesktop();

// Ends the process at once with exit code 0: no handler, destructor or buffered write runs.
std::unique_ptr<ProcessControl> SystemProcessControl();

}  // namespace desktop
