/*
 * Keeps the pretend windows in one list, top first, and answers the Desktop calls from it. The
 * three calls that act on a window log themselves before they change its flags. No call reorders
 * the list, so a walk meets the windows in the order they were added.
 */
#include "platform/desktop/fake_desktop.h"

#include <algorithm>
#include <cstring>

namespace desktop {

HWND FakeDesktop::AddWindow(const std::string& title, bool minimized) {
  Window w;
  w.handle = nextHandle_++;
  w.title = title;
  w.minimized = minimized;
  windows_.push_back(w);
  return w.handle;
}

// The pointer leads into windows_, so a later AddWindow may reallocate the list and leave it
// dangling.
FakeDesktop::Window* FakeDesktop::Find(HWND handle) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const Window& w) { return w.handle == handle; });
  return it == windows_.end() ? nullptr : &*it;
}

void FakeDesktop::SetTitle(HWND handle, const std::string& title) {
  if (Window* w = Find(handle)) w->title = title;
}

HWND FakeDesktop::GetWindow(HWND window, unsigned command) {
  if (command == GW_HWNDFIRST) return windows_.empty() ? 0 : windows_.front().handle;
  if (command != GW_HWNDNEXT) return 0;
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const Window& w) { return w.handle == window; });
  // An unknown handle ends the walk with 0, just as the bottom window does.
  if (it == windows_.end() || it + 1 == windows_.end()) return 0;
  return (it + 1)->handle;
}

int FakeDesktop::GetWindowTextLengthA(HWND window) {
  const Window* w = Find(window);
  return w == nullptr ? 0 : static_cast<int>(w->title.size());
}

int FakeDesktop::GetWindowTextA(HWND window, char* buffer, int maxCount) {
  const Window* w = Find(window);
  if (w == nullptr || buffer == nullptr || maxCount <= 0) return 0;
  // A 5-character title with maxCount 4 gives 3 characters, the terminator in buffer[3] and a
  // result of 3.
  const int count = std::min(static_cast<int>(w->title.size()), maxCount - 1);
  std::memcpy(buffer, w->title.data(), static_cast<size_t>(count));
  buffer[count] = '\0';
  return count;
}

bool FakeDesktop::IsIconic(HWND window) {
  const Window* w = Find(window);
  return w != nullptr && w->minimized;
}

bool FakeDesktop::ShowWindowAsync(HWND window, int command) {
  // Recorded before the lookup, so calls on unknown handles show in Calls() too.
  calls_.push_back({"ShowWindowAsync", window, command});
  Window* w = Find(window);
  if (w == nullptr) return false;
  if (command == SW_RESTORE) w->minimized = false;
  return true;
}

bool FakeDesktop::SetWindowPos(HWND window, HWND insertAfter, int, int, int, int, unsigned) {
  calls_.push_back({"SetWindowPos", window, static_cast<long long>(insertAfter)});
  Window* w = Find(window);
  if (w == nullptr) return false;
  if (insertAfter == HWND_TOPMOST) w->topmost = true;
  if (insertAfter == HWND_NOTOPMOST) w->topmost = false;
  return true;
}

bool FakeDesktop::SetForegroundWindow(HWND window) {
  calls_.push_back({"SetForegroundWindow", window, 0});
  Window* target = Find(window);
  if (target == nullptr) return false;
  // Cleared only once the target is found: a failed call leaves the previous foreground window as
  // it was.
  for (Window& w : windows_) w.foreground = false;
  target->foreground = true;
  return true;
}

}  // namespace desktop
