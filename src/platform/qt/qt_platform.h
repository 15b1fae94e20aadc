#pragma once
// Choice of Qt's platform plugin, made before the application object exists.

#include <string>

struct _XDisplay;  // Xlib's Display

namespace qtview {

enum class QtPlatformChoice {
  Explicit,    // QT_QPA_PLATFORM was set and is left as it is
  X11,         // an X display answered: the X11 plugin is chosen
  NoXDisplay,  // no X display answers, and nothing else was asked for
};

// Picks the X11 plugin whenever an X display is reachable, also inside a Wayland session, so that
// running copies of the program see each other's top-level windows. An explicit QT_QPA_PLATFORM
// is left as it is.
QtPlatformChoice ChooseQtPlatform();

// The Xlib connection Qt's X11 plugin runs on, for the program's own calls on the display (they
// cost no connection of their own); null on another platform. Needs the application object, and
// is used on its thread.
_XDisplay* QtX11Display();

// One line, without its end, that tells the operator there is no X display to open and which
// one was tried.
std::string NoXDisplayText(const std::string& program);

}  // namespace qtview
