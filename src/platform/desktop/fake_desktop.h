#pragma once
// A desktop of pretend windows for headless tests, recording what was done to them.

#include <string>
#include <vector>

#include "platform/desktop/desktop.h"

namespace desktop {

class FakeDesktop : public Desktop {
 public:
  struct Window {
    HWND handle = 0;
    std::string title;  // ANSI
    bool minimized = false;
    bool topmost = false;
    bool foreground = false;
  };
  struct Call {
    std::string what;  // "ShowWindowAsync", "SetWindowPos", "SetForegroundWindow"
    HWND window = 0;
    long long argument = 0;  // show command, or the insert-after handle
  };

  // Adds a window at the bottom of the Z order; returns its handle.
  HWND AddWindow(const std::string& title, bool minimized = false);
  Window* Find(HWND handle);
  void SetTitle(HWND handle, const std::string& title);
  const std::vector<Call>& Calls() const { return calls_; }

  HWND GetWindow(HWND window, unsigned command) override;
  int GetWindowTextLengthA(HWND window) override;
  int GetWindowTextA(HWND window, char* buffer, int maxCount) override;
  bool IsIconic(HWND window) override;
  bool ShowWindowAsync(HWND window, int command) override;
  bool SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy,
                    unsigned flags) override;
  bool SetForegroundWindow(HWND window) override;

 private:
  std::vector<Window> windows_;  // Z order, top first
  std::vector<Call> calls_;
  HWND nextHandle_ = 0x100;
};

class RecordingProcessControl : public ProcessControl {
 public:
  void EndProcessNow() override { ++ended_; }
  int TimesEnded() const { return ended_; }

 private:
  int ended_ = 0;
};

}  // namespace desktop
