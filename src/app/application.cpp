/*
 * Ties the main window, the session and the platform services into one program and orders its
 * start and end. Loading the window triggers FormLoad, which runs the guard, reads the files and
 * then starts UDP, since the start uses the settings just read. The window's exit events come back
 * to MenuExitConfirm_Click, which saves, stops the session and ends the process. The ended_ flag
 * links both paths, so a copy stopped by the guard neither shows its window nor saves anything.
 */
#include "app/application.h"

#include "app/activate_prev_instance.h"
#include "platform/forms/window_system.h"

namespace app {

Application::Application(const ApplicationServices& services)
    : system_(&services.system),
      desk_(&services.desk),
      process_(&services.process),
      regional_(services.regional),
      settingsFolder_(services.settingsFolder),
      // This host's lookup answers through the window system's posted events, between the
      // main window's other events; the answer fills in the parameter panel.
      session_(services.sockets,
               udp::LookupHandoff{[posted = services.system.Posted()](std::function<void()> work) {
                                    posted->Post(std::move(work));
                                  },
                                  [this] { main_.SetParmLbl(); }}),
      main_(services.system, session_.Endpoint(), session_.Traffic(), session_.Settings(),
            services.clock, services.regional) {
  readers_[static_cast<int>(FileReaderSlot::UdpSettings)] = [this] { session_.LoadUdpSettings(); };
  readers_[static_cast<int>(FileReaderSlot::Extra)] = [this] { session_.LoadExtraSettings(); };
  // The handlers must be in place before Start loads the window, as the load event is what runs
  // the start sequence.
  main_.FormLoad = [this] { FormLoad(); };
  main_.MenuExitConfirmClick = [this] { MenuExitConfirm_Click(); };
  main_.MenuSetupSysClick = [this] {
    if (OpenSystemSetup) OpenSystemSetup();
  };
}

bool Application::Start() {
  main_.Window().Load();
  if (ended_) return false;
  main_.Window().Show();
  return true;
}

void Application::FormLoad() {
  // On false EndProcess has already run, so UDP must not start.
  if (!AppStart(kProgramName)) return;
  ShowUdpStatus(UdpStart());
}

bool Application::AppStart(const std::string& name) {
  forms::Form& window = main_.Window();
  desktop::HWND current = desk_->GetWindow(window.NativeHandle(), desktop::GW_HWNDFIRST);
  if (ActivatePrevInstance(*desk_, name, current)) {
    EndProcess();
    return false;
  }
  // The title is set only after the guard has walked the windows; set earlier, this window would
  // match the name and be taken for a running copy.
  window.SetCaption(name);
  placement_ = settings::Placement{};
  session_.SetFolder(settingsFolder_);
  LoadAllFiles();
  return true;
}

void Application::LoadAllFiles() {
  for (const auto& reader : readers_) {
    // A slot without an installed reader is skipped.
    if (reader) reader();
  }
  if (FilesLoaded) FilesLoaded();
}

void Application::SetFileReader(FileReaderSlot slot, std::function<void()> reader) {
  readers_[static_cast<int>(slot)] = std::move(reader);
}

result::Result<> Application::UdpStart() {
  const session::StartResult started = session_.Start();
  main_.ApplyUdpStart(started.started, kProgramName);
  return started.started.status;
}

void Application::WSACleanup() {
  // The capture reader goes before the socket it reads.
  session_.Stop();
}

void Application::ShowUdpStatus(const result::Result<>& status) {
  main_.ShowStartStatus(status);
  main_.SetParmLbl();
}

void Application::ShowRestartStatus(const result::Result<>& status) {
  if (!status.Ok()) main_.ShowStartStatus(status);
  main_.SetParmLbl();
}

void Application::MainDisable() { main_.Window().SetEnabled(false); }

void Application::MainEnable() {
  main_.Window().SetEnabled(true);
  main_.Window().Show();
}

void Application::AppSaveUi() {
  if (SaveUi) SaveUi();
}

void Application::MenuExitConfirm_Click() {
  // Closing the window after Exit > Confirm can arrive here a second time; the flag keeps the save
  // and the cleanup to one run.
  if (ended_) return;
  AppSaveUi();
  WSACleanup();
  EndProcess();
}

void Application::EndProcess() {
  // Set before the process is asked to end, so that Start sees it should that call return.
  ended_ = true;
  // Nothing the model does afterwards may reach the network or the files again.
  main_.UDPtimer().SetEnabled(false);
  session_.Traffic().EndpointStopping();
  process_->EndProcessNow();
}

}  // namespace app
