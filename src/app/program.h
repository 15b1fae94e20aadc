#pragma once
// The whole program put together: the application (main window, settings, endpoint), the
// placement of the editor windows, the record editor form, the system and network setup editors,
// the router that hands the editor's action words to the editor kind in use, the sets, the
// traffic log's window, and the link test with the echo role. main() makes one; a test makes a
// fresh one per case.

#include <memory>
#include <vector>

#include "app/application.h"
#include "app/opened_capture.h"
#include "editor/editor_engine.h"
#include "linkui/link_role.h"
#include "logwindow/log_window.h"
#include "packetsui/packets_window.h"
#include "peerswindow/peers_window.h"
#include "rateswindow/rates_window.h"
#include "sets/set_picker.h"
#include "sets/set_table.h"
#include "settings/placement.h"
#include "setup/editor_action_router.h"
#include "setup/network_setup.h"
#include "setup/system_setup.h"

namespace app {

class Program {
 public:
  explicit Program(const ApplicationServices& services);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts the application: see Application::Start.
  bool Start() { return application_.Start(); }

  Application& App() { return application_; }
  settings::Placement& Placement() { return application_.Placement(); }
  editor::EditorEngine& Editor() { return editor_; }
  setup::SystemSetup& SystemSetup() { return systemSetup_; }
  setup::NetworkSetup& NetworkSetup() { return networkSetup_; }
  setup::EditorActionRouter& Router() { return router_; }
  sets::SetTable& Sets() { return sets_; }
  sets::SetPicker& SetPicker() { return setPicker_; }
  logwindow::LogWindow& LogWindow() { return logWindow_; }
  peerswindow::PeersWindow& PeersWindow() { return peersWindow_; }
  rateswindow::RatesWindow& RatesWindow() { return ratesWindow_; }
  // Reads a capture file into log and peers windows of its own, shown cascaded from `from`; the
  // reason, shown to the operator too, when it cannot be read.
  void OpenCaptureFile(const std::string& path, const forms::Form& from);
  // The capture files open now, in the order opened: one whose log window was closed goes (with
  // its windows, rows and figures) once the close event has returned.
  const std::vector<std::unique_ptr<OpenedCapture>>& OpenedCaptures() const { return opened_; }
  forms::MenuItem& SetsEntry() { return setsEntry_; }
  forms::MenuItem& LogEntry() { return logEntry_; }
  forms::MenuItem& NetworkEntry() { return networkEntry_; }
  linkui::LinkRole& Link() { return link_; }
  packetsui::PacketsWindow& Packets() { return packets_; }

 private:
  Application application_;
  editor::EditorEngine editor_;
  setup::SystemSetup systemSetup_;
  setup::NetworkSetup networkSetup_;
  setup::EditorActionRouter router_;
  sets::SetTable sets_;
  sets::SetPicker setPicker_;
  // The main window's menu bar after Exit and Setup: Sets, Log, Network, then the link role's
  // Link.
  forms::MenuItem& setsEntry_;
  logwindow::LogWindow logWindow_;
  forms::MenuItem& logEntry_;
  peerswindow::PeersWindow peersWindow_;
  rateswindow::RatesWindow ratesWindow_;
  std::vector<std::unique_ptr<OpenedCapture>> opened_;
  forms::MenuItem& networkEntry_;
  linkui::LinkRole link_;
  // After the Link menu: the packets window's entry comes next on the menu bar.
  packetsui::PacketsWindow packets_;
  forms::MenuItem& packetsEntry_;
};

}  // namespace app
