#pragma once
// Choice of Qt's platform plugin, made before the application object exists.

namespace qtview {

// Picks the X11 plugin whenever an X display is reachable, also inside a Wayland session, so that
// running copies of the program see each other's top-level windows. An explicit QT_QPA_PLATFORM
// is left as it is.
void ChooseQtPlatform();

}  // namespace qtview
