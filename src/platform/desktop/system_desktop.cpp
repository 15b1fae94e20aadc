#include "platform/desktop/system_desktop.h"

#include <cstdlib>

#include "platform/desktop/x11_desktop.h"

namespace desktop {

namespace {

class WindowlessDesktop : public Desktop {
 public:
  HWND GetWindow(HWND, unsigned) override { return 0; }
  int GetWindowTextLengthA(HWND) override { return 0; }
  int GetWindowTextA(HWND, char* buffer, int maxCount) override {
    // Terminated even though nothing is copied, so a caller that ignores the count reads an empty
    // title.
    if (buffer != nullptr && maxCount > 0) buffer[0] = '\0';
    return 0;
  }
  bool IsIconic(HWND) override { return false; }
  bool ShowWindowAsync(HWND, int) override { return false; }
  bool SetWindowPos(HWND, HWND, int, int, int, int, unsigned) override { return false; }
  bool SetForegroundWindow(HWND) override { return false; }
};

class ImmediateExit : public ProcessControl {
 public:
  void EndProcessNow() override { std::_Exit(0); }
};

}  // namespace

std::unique_ptr<Desktop> OpenSystemDesktop(_XDisplay* shared) {
  if (shared != nullptr) return X11Desktop::Borrow(shared);
  if (auto x11 = X11Desktop::Open()) return x11;
  return std::make_unique<WindowlessDesktop>();
}

std::unique_ptr<ProcessControl> SystemProcessControl() { return std::make_unique<ImmediateExit>(); }

}  // namespace desktop
