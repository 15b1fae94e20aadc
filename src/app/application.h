#pragma once
// The running program: every program-wide value (the UDP settings, the paths, the endpoint, the
// editor kind) and the main window, built from the services the platform provides. main() makes
// one; a test makes a fresh one per case.
//
// Start-up runs in the main window's load event: the single-instance guard, the title, the
// tables and paths, the settings files, the UDP start, then the two panels. The program ends only
// through Exit > Confirm or by closing the main window: the window places are saved, Winsock is
// cleaned up and the process ends at once.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "platform/desktop/desktop.h"
#include "platform/result/result.h"
#include "platform/text/regional.h"
#include "platform/winsock/winsock.h"
#include "session/app_paths.h"
#include "session/clock.h"
#include "session/session.h"
#include "session/traffic.h"
#include "settings/extra_settings.h"
#include "settings/file_result.h"
#include "settings/placement.h"
#include "udp/udp_endpoint.h"
#include "udp/udp_settings.h"

namespace forms {
class WindowSystem;
}

namespace app {

inline constexpr const char* kProgramName = "Pellow";

struct ApplicationServices {
  forms::WindowSystem& system;
  winsock::Winsock& sockets;
  desktop::Desktop& desk;
  desktop::ProcessControl& process;
  session::Clock& clock;
  text::RegionalSettings regional;
  std::string
      settingsFolder;  // the folder of the settings files (see session::ChooseSettingsFolder)
};

// The settings files start-up reads, in the order it reads them. EX.dat comes last, so that a
// copy without it reads the others exactly as before.
enum class FileReaderSlot { UdpSettings = 0, Sets = 1, Placement = 2, Extra = 3 };

class Application {
 public:
  explicit Application(const ApplicationServices& services);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Loads the main window, which runs the start sequence, and shows it unless the guard ended
  // this copy. Returns whether the program is running.
  bool Start();

  // --- Start-up steps ---------------------------------------------------------------------------
  // Guard, title, kind names, paths, files. False when another copy was found and brought forward:
  // the process has been ended and nothing further may run.
  bool AppStart(const std::string& name);
  // Runs the installed readers in slot order. The readers of the UDP settings and of EX.dat are
  // installed from the start; a reader's message about a missing file is not shown.
  void LoadAllFiles();
  // Installs (or replaces) the reader of one file; it reads with the paths already fixed.
  void SetFileReader(FileReaderSlot slot, std::function<void()> reader);
  // Runs once every file has been read, before the UDP start.
  std::function<void()> FilesLoaded;

  // --- UDP endpoint -----------------------------------------------------------------------------
  // Starts the endpoint from the current settings and applies what started to the main window's
  // title and timer. Returns success (also when UDP is disabled), or the failure and its status
  // text.
  result::Result<> UdpStart();
  // Ends the use of Winsock, releasing the socket (the capture reader stops first).
  void WSACleanup();
  // Shows a start status in the receive panel ("Ready" when empty) and refills the parameter
  // panel, as start-up does.
  void ShowUdpStatus(const result::Result<>& status);
  // After a restart: a failure's status shows in the receive panel, while a successful restart
  // leaves the last datagram there; the parameter panel is refilled either way.
  void ShowRestartStatus(const result::Result<>& status);

  // --- Main window while an editor is open -------------------------------------------------------
  void MainDisable();
  void MainEnable();  // enables and shows it again

  // --- Shutdown ----------------------------------------------------------------------------------
  // Saves the window places, cleans up Winsock and ends the process.
  void MenuExitConfirm_Click();
  // Writes the window placement file; does nothing until a writer is installed.
  void AppSaveUi();
  std::function<void()> SaveUi;
  // What the Setup entry of the menu bar opens; nothing happens until one is installed.
  std::function<void()> OpenSystemSetup;

  // --- Program-wide state ----------------------------------------------------------------------
  // The running endpoint with its settings, traffic, link and echo role (session::Session).
  session::Session& Session() { return session_; }
  udp::UdpSettings& Settings() { return session_.Settings(); }
  udp::UdpEndpoint& Endpoint() { return session_.Endpoint(); }
  // Every datagram the endpoint reads or sends, logged; readers and senders beside the main
  // window (an echo, a link test) go through it too.
  session::Traffic& EndpointTraffic() { return session_.Traffic(); }
  // The settings of EX.dat as start-up read them and the program changed them since; among them
  // the endpoint's broadcast, multicast and IPv6, which its next start takes.
  settings::ExtraSettings& Extra() { return session_.Extra(); }
  // Writes EX.dat from Extra(). A file that start-up found but could not read is not written
  // over (its settings would be lost): that save fails as one that cannot write.
  settings::FileResult SaveExtraSettings() { return session_.SaveExtraSettings(); }
  MainWindow& Main() { return main_; }
  const session::AppPaths& Paths() const { return session_.Paths(); }
  // Makes the settings folder when it is still missing; every save of a settings file comes
  // first through here. A folder that cannot be made shows as the save's own failure.
  void PrepareSave() const { session_.PrepareSave(); }
  // The editor kind in use, the kind names and the remembered window places; start-up makes
  // them fresh before the files are read.
  settings::Placement& Placement() { return placement_; }
  forms::WindowSystem& System() const { return *system_; }
  const text::RegionalSettings& Regional() const { return regional_; }
  // True once the guard has ended this copy or the shutdown has run.
  bool Ended() const { return ended_; }

 private:
  void FormLoad();
  void EndProcess();

  forms::WindowSystem* system_;
  desktop::Desktop* desk_;
  desktop::ProcessControl* process_;
  text::RegionalSettings regional_;
  std::string settingsFolder_;

  session::Session session_;
  settings::Placement placement_;
  std::array<std::function<void()>, 4> readers_;
  bool ended_ = false;
  MainWindow main_;
};

}  // namespace app
