#include "app/activate_prev_instance.h"

#include <vector>

namespace app {

namespace {

// Windows come and go while the walk runs; a window list that changes under it must not keep it
// walking for ever.
constexpr int kMostWindowsWalked = 100000;

bool TitleIs(desktop::Desktop& desk, desktop::HWND window, const std::string& name) {
  const int length = desk.GetWindowTextLengthA(window);
  if (length <= 0) return false;
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
  const int copied = desk.GetWindowTextA(window, buffer.data(), length + 1);
  if (copied <= 0) return false;
  return std::string(buffer.data(), static_cast<std::size_t>(length)) == name;
}

}  // namespace

bool ActivatePrevInstance(desktop::Desktop& desk, const std::string& name, desktop::HWND& window) {
  for (int walked = 0; window != 0 && walked < kMostWindowsWalked; ++walked) {
    if (TitleIs(desk, window, name)) {
      if (desk.IsIconic(window)) desk.ShowWindowAsync(window, desktop::SW_RESTORE);
      const unsigned keep = desktop::SWP_NOMOVE | desktop::SWP_NOSIZE;
      desk.SetWindowPos(window, desktop::HWND_TOPMOST, 0, 0, 0, 0, keep);
      desk.SetForegroundWindow(window);
      desk.SetWindowPos(window, desktop::HWND_NOTOPMOST, 0, 0, 0, 0, keep);
      return true;
    }
    window = desk.GetWindow(window, desktop::GW_HWNDNEXT);
  }
  window = 0;
  return false;
}

}  // namespace app
