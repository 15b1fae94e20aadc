#include "platform/qt/qt_platform.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace qtview {

void ChooseQtPlatform() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen != nullptr && *chosen != '\0') return;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return;
  // Only a display that answers counts: a stale DISPLAY would make the X11 plugin fail outright.
  Display* connection = XOpenDisplay(nullptr);
  if (connection == nullptr) return;
  XCloseDisplay(connection);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

}  // namespace qtview
