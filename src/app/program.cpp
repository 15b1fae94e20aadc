#include "app/program.h"

#include <chrono>

#include "capture/endpoint_details.h"
#include "placement/placement_file.h"
#include "placement/window_placement.h"
#include "session/udp_tick.h"
#include "sets/sets_file.h"
#include "sets/sets_menu_entry.h"
#include "setup/network_in_effect.h"

namespace app {

Program::Program(const ApplicationServices& services)
    : application_(services),
      // The router is made after the editor; no action word can arrive before it exists.
      editor_(services.system, [this](const std::string& word) { router_.EditorAction(word); }),
      systemSetup_(application_.Settings(), editor_, application_.Placement(),
                   setup::SetupHost{
                       .MainDisable = [this] { application_.MainDisable(); },
                       .MainEnable = [this] { application_.MainEnable(); },
                       .SystemFilePath =
                           [this] {
                             application_.PrepareSave();
                             return application_.Paths().SystemFilePath;
                           },
                       .StopEndpoint = [this] { application_.WSACleanup(); },
                       .RestartEndpoint =
                           [this] { application_.ShowRestartStatus(application_.UdpStart()); },
                   }),
      networkSetup_(
          application_.Extra(), editor_, application_.Placement(),
          setup::NetworkSetupHost{
              .MainDisable = [this] { application_.MainDisable(); },
              .MainEnable = [this] { application_.MainEnable(); },
              .SaveExtra = [this] { return application_.SaveExtraSettings(); },
              .InEffect =
                  [this] {
                    return setup::InEffectText(setup::ReachInEffect::Of(application_.Endpoint()));
                  },
          }),
      router_(application_.Placement(), systemSetup_),
      setPicker_(services.system, editor_, application_.Placement(), sets_,
                 sets::PickerHost{
                     .MainDisable = [this] { application_.MainDisable(); },
                     .MainEnable = [this] { application_.MainEnable(); },
                     .SetsFilePath =
                         [this] {
                           application_.PrepareSave();
                           return application_.Paths().SetsFilePath;
                         },
                 }),
      setsEntry_(sets::AddSetsMenuEntry(application_.Main().Window(), setPicker_)),
      logWindow_(
          services.system, application_.EndpointTraffic().Log(), application_.Placement(),
          services.regional,
          logwindow::LogHost{
              .CaptureAll = [this] { return application_.EndpointTraffic().CaptureAll(); },
              .SetCaptureAll =
                  [this](bool on) { return application_.Session().SaveCaptureAll(on); },
              .SetRowsKept =
                  [this](std::size_t rows) { return application_.Session().SaveRowsKept(rows); },
              .Now = [] { return capture::WallClockNow(); },
              .SaveFolder = [this] { return application_.Paths().AppDir; },
              .Reach =
                  [this] {
                    return session::ReachStatusText(
                        session::PanelReach::Of(application_.Endpoint()));
                  },
              .OpenPeers = [this] { peersWindow_.Open(); },
              .OpenRates = [this] { ratesWindow_.Open(); },
              .OpenCapture =
                  [this](const std::string& path) { OpenCaptureFile(path, logWindow_.Form()); },
              .SetMemoryKept =
                  [this](std::size_t megabytes) {
                    return application_.Session().SaveMemoryKept(megabytes);
                  },
              .ReadSystemDrops = [this] { application_.EndpointTraffic().ReadSystemDrops(); },
          }),
      logEntry_(logWindow_.AddMenuEntry(application_.Main().Window())),
      peersWindow_(
          services.system, application_.EndpointTraffic().Figures().peers, application_.Placement(),
          settings::ToolWindow::Peers, services.regional,
          peerswindow::PeersHost{
              .Now = [] { return capture::WallClockNow(); },
              .SaveFolder = [this] { return application_.Paths().AppDir; },
              .FilterLog = [this](const std::string& peer) { logWindow_.FilterToPeer(peer); },
          }),
      ratesWindow_(services.system, application_.EndpointTraffic().Figures().rates,
                   application_.Placement(), settings::ToolWindow::Rates,
                   rateswindow::RatesHost{
                       .Now = [] { return capture::WallClockNow(); },
                       .SaveFolder = [this] { return application_.Paths().AppDir; },
                   }),
      networkEntry_(setup::AddNetworkMenuEntry(application_.Main().Window(), networkSetup_)),
      link_(services.system, application_.Main().Window(), application_.Session().Link(),
            application_.Session().Echo(),
            linkui::LinkWindowHost{
                .extra = &application_.Extra(),
                .saveExtra = [this] { return application_.SaveExtraSettings(); },
                .placement = &application_.Placement(),
                .regional = services.regional,
            }),
      packets_(services.system, editor_, application_.Placement(),
               packetsui::PacketsHost{
                   .traffic = &application_.EndpointTraffic(),
                   .endpoint = &application_.Endpoint(),
                   .packetsPath =
                       [this] {
                         application_.PrepareSave();
                         return application_.Paths().AppDir + "PK.dat";
                       },
                   .sendBoxText = [this] { return application_.Main().TXtb().Text(); },
                   .steadyNs =
                       [] {
                         return std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                             .count();
                       },
                   .wallNs = [] { return capture::WallClockNow(); },
               }),
      packetsEntry_(packets_.AddMenuEntry(application_.Main().Window())) {
  // The main window's Setup entry opens the system setup with no extra actions.
  application_.OpenSystemSetup = [this] { systemSetup_.OpenSystemSetup({}); };
  // The sets: read at start-up between the UDP settings and the placement file (a missing file
  // means no sets), edited through the picker that the main window's Sets entry opens.
  application_.SetFileReader(FileReaderSlot::Sets, [this] {
    static_cast<void>(sets::LoadSets(application_.Paths().SetsFilePath, sets_));
  });
  // The window places: read last at start-up and applied to the main window before it is first
  // shown; written at exit from the main window as it is then and the table in memory.
  application_.SetFileReader(FileReaderSlot::Placement, [this] {
    settings::LoadUiFile(application_.Paths().UiFilePath, application_.Placement(),
                         application_.Regional());
    settings::ApplyMainWindowPlacement(application_.Placement(), application_.Main().Window());
  });
  application_.SaveUi = [this] {
    logWindow_.RememberPlace();
    peersWindow_.RememberPlace();
    ratesWindow_.RememberPlace();
    link_.Window().RememberPlace();
    packets_.RememberPlace();
    // Packets changed in a window still open are not lost at exit.
    static_cast<void>(packets_.SaveIfChanged());
    application_.PrepareSave();
    settings::SaveUiFile(application_.Paths().UiFilePath, application_.Placement(),
                         application_.Main().Window(), application_.Regional());
  };
  router_.PlugSetEditor(setup::SetEditorActions{[this] { setPicker_.SaveSet(); },
                                                [this] { setPicker_.QuitSet(); },
                                                [this] { setPicker_.DeleteSet(); }});
  // Broadcast, multicast and IPv6: the main window's Network entry opens their editor.
  router_.PlugPacketEditor(setup::PacketEditorActions{[this] { packets_.SavePacket(); },
                                                      [this] { packets_.QuitPacket(); }});
  router_.PlugNetworkSetup(setup::NetworkSetupActions{
      [this] { networkSetup_.ApplyNetworkSetup(); }, [this] { networkSetup_.QuitNetworkSetup(); }});
  // The Link menu (added by the link role after Sets); every datagram read reaches the role, and
  // its Echo item shows the echo role as EX.dat set it once it has been read.
  application_.Session().Link().SetRole(&link_);
  application_.FilesLoaded = [this] { link_.SettingsLoaded(); };
}

void Program::OpenCaptureFile(const std::string& path, const forms::Form& from) {
  std::string fault;
  forms::WindowSystem& system = application_.Main().Window().System();
  std::unique_ptr<OpenedCapture> opened = OpenedCapture::Read(
      system, path, application_.Placement(), application_.Regional(),
      [this, &system](const std::string& next) {
        // Opened from the newest window of a file: cascaded from it.
        const forms::Form* at = system.ActiveForm();
        OpenCaptureFile(next, at != nullptr ? *at : logWindow_.Form());
      },
      [this, &system](OpenedCapture& closed) {
        // Told from inside its log window's close: destroyed once that event has returned. A
        // program destroyed first destroys the form, and this is dropped unrun.
        system.PostFor(closed.LogWindow().Form(), [this, which = &closed] {
          std::erase_if(opened_, [which](const std::unique_ptr<OpenedCapture>& o) {
            return o.get() == which;
          });
        });
      },
      fault);
  if (!fault.empty()) {
    system.MessageBox(fault, logwindow::kLogMessageTitle, forms::MessageButtons::Ok,
                      forms::DefaultButton::First);
  }
  if (!opened) return;
  opened->ShowFrom(from);
  opened_.push_back(std::move(opened));
}

}  // namespace app
