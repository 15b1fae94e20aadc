#include "platform/qt/qt_platform.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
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
  // The connection's set-up is the answer; Xlib's would add the round trips of its extensions.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (!answers) return QtPlatformChoice::NoXDisplay;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return QtPlatformChoice::X11;
}

_XDisplay* QtX11Display() {
  const auto* x11 =
      qGuiApp == nullptr ? nullptr : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->display();
}

std::string NoXDisplayText(const std::string& program) {
  const std::string display = DisplayName();
  const std::string tried =
      display.empty() ? "DISPLAY is not set" : "the X display \"" + display + "\" does not answer";
  return program + ": cannot start without an X display (" + tried +
         "); run it in an X11 session, under XWayland or under Xvfb";
}

}  // namespace qtview
