#pragma once
// The desktop's top-level windows, as the single-instance guard walks them, and the end of the
// process. Window handles are opaque numbers; 0 is no window.

#include <cstdint>
#include <string>

namespace desktop {

using HWND = std::uintptr_t;

inline constexpr unsigned GW_HWNDFIRST = 0;
inline constexpr unsigned GW_HWNDNEXT = 2;
inline constexpr int SW_RESTORE = 9;
inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);
inline constexpr unsigned SWP_NOSIZE = 0x0001;
inline constexpr unsigned SWP_NOMOVE = 0x0002;

class Desktop {
 public:
  virtual ~Desktop() = default;
  // GW_HWNDFIRST: the first top-level window in Z order (topmost first); GW_HWNDNEXT: the one
  // below `window`; 0 after the last.
  virtual HWND GetWindow(HWND window, unsigned command) = 0;
  // Length of the title in ANSI characters, 0 for none.
  virtual int GetWindowTextLengthA(HWND window) = 0;
  // Copies at most maxCount - 1 characters of the title and a terminating zero; returns the count
  // copied.
  virtual int GetWindowTextA(HWND window, char* buffer, int maxCount) = 0;
  // Whether the window is minimised (iconic); false for no window.
  virtual bool IsIconic(HWND window) = 0;
  virtual bool ShowWindowAsync(HWND window, int command) = 0;
  virtual bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                            unsigned flags) = 0;
  // Makes the window the active, foreground window.
  virtual bool SetForegroundWindow(HWND window) = 0;
};

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Ends the process at once: no further handler runs and nothing else is written.
  virtual void EndProcessNow() = 0;
};

}  // namespace desktop
