/*
 * Settles Qt's platform plugin through the environment and words the message for a failed choice.
 * Both functions read DISPLAY afresh.
 */
#include "platform/qt/qt_platform.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace qtview {
namespace {

// Unset and empty both give an empty string.
std::string DisplayName() {
  const char* display = std::getenv("DISPLAY");
  return display == nullptr ? std::string() : std::string(display);
}

}  // namespace

QtPlatformChoice ChooseQtPlatform() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen != nullptr && *chosen != '\0') return QtPlatformChoice::Explicit;
  if (DisplayName().empty()) return QtPlatformChoice::NoXDisplay;
  // Only a display that answers counts: a stale DISPLAY would make the X11 plugin fail outright.
  Display* connection = XOpenDisplay(nullptr);
  if (connection == nullptr) return QtPlatformChoice::NoXDisplay;
  // The connection was only a probe; Qt opens its own.
  XCloseDisplay(connection);
  // Overwriting matters: a variable that is present but empty gets this far and must be replaced.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return QtPlatformChoice::X11;
}

std::string NoXDisplayText(const std::string& program) {
  const std::string display = DisplayName();
  const std::string tried =
      display.empty() ? "DISPLAY is not set" : "the X display \"" + display + "\" does not answer";
  return program + ": cannot start without an X display (" + tried +
         "); run it in an X11 session, under XWayland or under Xvfb";
}

}  // namespace qtview
