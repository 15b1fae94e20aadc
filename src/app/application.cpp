#include "app/application.h"

#include <algorithm>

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
      endpoint_(services.sockets,
                udp::LookupHandoff{[posted = services.system.Posted()](std::function<void()> work) {
                                     posted->Post(std::move(work));
                                   },
                                   [this] { main_.SetParmLbl(); }}),
      traffic_(services.sockets, endpoint_),
      main_(services.system, endpoint_, traffic_, settings_, services.clock, services.regional) {
  readers_[static_cast<int>(FileReaderSlot::UdpSettings)] = [this] {
    // A missing file is not told: the settings then start from their defaults.
    static_cast<void>(udp::LoadUdpSettings(paths_.SystemFilePath, settings_));
  };
  readers_[static_cast<int>(FileReaderSlot::Extra)] = [this] {
    extraUnreadable_ = !settings::LoadExtraSettings(paths_.ExtraFilePath, extra_).Succeeded();
    traffic_.SetRowsKept(static_cast<std::size_t>(std::max(extra_.LogRows, 0)));
    traffic_.Log().SetMemoryKept(static_cast<std::size_t>(std::max(extra_.LogMemoryMb, 0)));
    traffic_.SetCaptureAll(extra_.CaptureAll);
  };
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
  window.SetCaption(name);
  placement_ = settings::Placement{};
  paths_ = AppPaths::ForFolder(settingsFolder_);
  LoadAllFiles();
  return true;
}

void Application::LoadAllFiles() {
  for (const auto& reader : readers_) {
    if (reader) reader();
  }
  if (FilesLoaded) FilesLoaded();
}

void Application::SetFileReader(FileReaderSlot slot, std::function<void()> reader) {
  readers_[static_cast<int>(slot)] = std::move(reader);
}

std::string Application::UdpStart() {
  traffic_.EndpointStopping();
  const udp::UdpStarted started = endpoint_.UdpStart(settings_, udp::ReachOf(extra_));
  traffic_.EndpointStarted(started);
  main_.ApplyUdpStart(started, kProgramName);
  return started.status;
}

void Application::WSACleanup() {
  // The capture reader goes before the socket it reads.
  traffic_.EndpointStopping();
  endpoint_.WSACleanup();
}

settings::FileResult Application::SaveExtraSettings() {
  if (extraUnreadable_) return settings::FileResult::CouldNotSave(paths_.ExtraFilePath);
  PrepareSave();
  return settings::SaveExtraSettings(paths_.ExtraFilePath, extra_);
}

void Application::ShowUdpStatus(const std::string& status) {
  main_.ShowStartStatus(status);
  main_.SetParmLbl();
}

void Application::ShowRestartStatus(const std::string& status) {
  if (!status.empty()) main_.ShowStartStatus(status);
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
  if (ended_) return;
  AppSaveUi();
  WSACleanup();
  EndProcess();
}

void Application::EndProcess() {
  ended_ = true;
  // Nothing the model does afterwards may reach the network or the files again.
  main_.UDPtimer().SetEnabled(false);
  traffic_.EndpointStopping();
  process_->EndProcessNow();
}

}  // namespace app
