#pragma once
// The desktop of an X11 display. With a window manager that keeps the EWMH stacking list the walk
// follows that list; without one (or with one that does not keep it) it follows the stacking order
// of the root window's children, taking each frame's client window where a manager reparented it.

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"

struct _XDisplay;  // Xlib's Display

namespace desktop {

class X11Desktop : public Desktop {
 public:
  // Connects to the display named (null: $DISPLAY); null when it cannot be reached.
  static std::unique_ptr<X11Desktop> Open(const char* displayName = nullptr);
  // Works over a connection that is already open (the toolkit's own), which stays open after
  // it: a connection of its own would cost the program another connection set-up and its
  // buffers. Calls come from the thread that uses the connection's Xlib side.
  static std::unique_ptr<X11Desktop> Borrow(_XDisplay* display);
  ~X11Desktop() override;
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  HWND GetWindow(HWND window, unsigned command) override;
  int GetWindowTextLengthA(HWND window) override;
  int GetWindowTextA(HWND window, char* buffer, int maxCount) override;
  // Iconic by the manager's WM_STATE where it keeps one, else by its _NET_WM_STATE_HIDDEN.
  // Without a manager no window is minimised: an unmapped one is withdrawn, not iconic.
  bool IsIconic(HWND window) override;
  bool ShowWindowAsync(HWND window, int command) override;
  bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                    unsigned flags) override;
  bool SetForegroundWindow(HWND window) override;

  // The title as the walk reads it (ANSI), empty when the window has none or is gone.
  std::string Title(HWND window);

 private:
  struct Connection;
  explicit X11Desktop(std::unique_ptr<Connection> connection);
  static std::unique_ptr<X11Desktop> Over(std::unique_ptr<Connection> connection);
  std::vector<HWND> TopLevelWindows();  // topmost first
  std::unique_ptr<Connection> x_;
  std::vector<HWND> walk_;  // the order taken at the first window of a walk
};

}  // namespace desktop
