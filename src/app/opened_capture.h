#pragma once
// A capture file opened from a log window (File > Open): its datagrams read into a log of their
// own, counted per peer and over time as the endpoint's are, and shown in a log window of their
// own, read only, titled "Pellow Log - NAME", with its own Peers and Rates windows. Its windows are
// placed by the window it was opened from and are not remembered. Nothing reopens them: once its
// log window is closed, the file is done with, and its owner destroys it with its windows.

#include <memory>
#include <string>

#include "capture/capture_file_reader.h"
#include "capture/datagram_log.h"
#include "capture/traffic_figures.h"
#include "logwindow/log_window.h"
#include "peerswindow/peers_window.h"
#include "platform/forms/window_system.h"
#include "platform/text/regional.h"
#include "rateswindow/rates_window.h"
#include "settings/placement.h"

namespace app {

class OpenedCapture {
 public:
  // Reads the file; nothing, with the reason in fault, when it cannot be read at all. A file
  // cut off part way is shown as far as it could be read, and fault says why it ends there.
  // openCapture: what the new window's File > Open does. closed: told when its log window has
  // closed, from inside that window's event; the owner destroys it later (see ~OpenedCapture).
  static std::unique_ptr<OpenedCapture> Read(forms::WindowSystem& system, const std::string& path,
                                             settings::Placement& placement,
                                             const text::RegionalSettings& regional,
                                             std::function<void(const std::string&)> openCapture,
                                             std::function<void(OpenedCapture&)> closed,
                                             std::string& fault);
  OpenedCapture(const OpenedCapture&) = delete;
  OpenedCapture& operator=(const OpenedCapture&) = delete;
  // Destroys its windows' forms (WindowSystem::DestroyForm) with the rows and figures. Not from
  // inside an event of its windows: they are still running then.
  ~OpenedCapture();

  logwindow::LogWindow& LogWindow() { return *logWindow_; }
  peerswindow::PeersWindow& PeersWindow() { return *peersWindow_; }
  rateswindow::RatesWindow& RatesWindow() { return *ratesWindow_; }
  const capture::FileCounts& Counts() const { return counts_; }
  const capture::DatagramLog& Log() const { return log_; }

  // Shows the log window cascaded from `from` (a little right of and below it, its size).
  void ShowFrom(const forms::Form& from);

 private:
  OpenedCapture() = default;
  // Once its log window closed: the windows closed, the rows and figures let go.
  void Release();
  // Its Peers or Rates window, cascaded from its log window the first time it shows.
  template <class Window>
  void OpenBesideLog(Window& window);

  capture::TrafficFigures figures_;
  capture::DatagramLog log_;
  capture::FileCounts counts_;
  std::unique_ptr<logwindow::LogWindow> logWindow_;
  std::unique_ptr<peerswindow::PeersWindow> peersWindow_;
  std::unique_ptr<rateswindow::RatesWindow> ratesWindow_;
  std::function<void(OpenedCapture&)> closed_;
};

// The file's name without its folder: what the title shows.
std::string CaptureFileName(const std::string& path);

}  // namespace app
