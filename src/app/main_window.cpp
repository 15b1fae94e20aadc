/*
 * Builds the main window's controls and moves data between them and the UDP endpoint. Each timer
 * tick first reads what has arrived into the receive panel, then may send an automatic line
 * through the same path as the Send button. Exit, setup and load are passed on through callbacks
 * that the owner installs. The window keeps only pointers to the endpoint, traffic, settings and
 * clock, so these must outlive it.
 */
#include "app/main_window.h"

#include <optional>

#include "platform/forms/window_system.h"
#include "session/receive_count.h"
#include "session/udp_tick.h"
#include "settings/number_text.h"

namespace app {

namespace {

// Shown for this host's address while its lookup runs; "\x85" is the ellipsis.
constexpr const char* kLookingUp = "Looking up this host\x85";

}  // namespace

MainWindow::MainWindow(forms::WindowSystem& system, udp::UdpEndpoint& endpoint,
                       session::Traffic& traffic, const udp::UdpSettings& settings,
                       session::Clock& clock, text::RegionalSettings regional)
    : endpoint_(&endpoint),
      traffic_(&traffic),
      settings_(&settings),
      clock_(&clock),
      regional_(std::move(regional)),
      form_(&system.CreateForm("MainUI")) {
  Build();
}

void MainWindow::Build() {
  forms::Form& form = *form_;
  // Differs from the program's title on purpose of the single-instance walk, which looks for an
  // exact match and so passes over a window that is still starting.
  form.SetCaption("Pellow Starting");
  form.SetBackColor(forms::Color::System(forms::kSystemColorMenu));
  form.SetFont(forms::Font{});

  parmLbl_ = &form.AddLabel("ParmLbl");
  parmLbl_->Move(240, 120, 5295, 855);
  parmLbl_->SetCaption("Label1");

  label1_ = &form.AddLabel("Label1");
  label1_->Move(240, 1080, 1455, 255);
  label1_->SetCaption("Received:");
  label1_->SetForeColor(forms::Color::Rgb(0, 0, 128));

  ecLbl_ = &form.AddLabel("EClbl");
  ecLbl_->Move(4200, 1080, 1455, 255);
  ecLbl_->SetCaption("None");
  ecLbl_->SetAlignment(forms::Alignment::Right);
  ecLbl_->SetForeColor(forms::Color::Rgb(0, 0, 192));

  rxLbl_ = &form.AddLabel("RXlbl");
  rxLbl_->Move(240, 1320, 5295, 1335);
  rxLbl_->SetCaption("Label1");

  txCmd_ = &form.AddButton("TXcmd");
  txCmd_->Move(120, 2760, 1935, 375);
  txCmd_->SetCaption("Send :");

  txTb_ = &form.AddTextBox("TXtb", true);
  txTb_->Move(120, 3240, 5535, 1815);
  txTb_->SetText("Type Data to Send Here\r\n");
  txTb_->SetLabelledBy(txCmd_);  // the button that sends the box names it

  udpTimer_ = &form.AddTimer("UDPtimer");

  menuExit_ = &form.AddMenu("MenuExit", "E&xit");
  menuExitConfirm_ = &form.AddMenuItem(*menuExit_, "MenuExitConfirm", "&Confirm");
  menuSetupSys_ = &form.AddMenu("menuSetupSys", "&Setup");

  // The menu bar is part of the frame, so the client size is set once the bar exists.
  form.Move(1995, 1890, form.Width(), form.Height());
  form.SetClientSize(5865, 5310);

  txCmd_->Click = [this](int) { TXcmd_Click(); };
  udpTimer_->OnTimer = [this] { UDPtimer_Timer(); };
  menuExitConfirm_->Click = [this](int) {
    // The callback is looked up at the click, not when the window is built, so the owner can
    // install it after construction.
    if (MenuExitConfirmClick) MenuExitConfirmClick();
  };
  menuSetupSys_->Click = [this](int) {
    if (MenuSetupSysClick) MenuSetupSysClick();
  };
  form.OnLoad = [this] {
    if (FormLoad) FormLoad();
  };
  // Closing the window takes the same way out as Exit > Confirm; the bool argument is left
  // untouched.
  form.OnUnload = [this](bool&) {
    if (MenuExitConfirmClick) MenuExitConfirmClick();
  };
}

void MainWindow::SetParmLbl() {
  parmLbl_->SetCaption(session::ParameterText(
      *settings_, endpoint_->ThisIpPending() ? kLookingUp : endpoint_->ThisIp(),
      session::PanelReach::Of(*endpoint_)));
}

void MainWindow::ApplyUdpStart(const udp::UdpStarted& started, const std::string& programName) {
  std::string caption = programName;
  if (started.role == udp::UdpRole::kServer) caption += " Server";
  if (started.role == udp::UdpRole::kClient) caption += " Client";
  form_->SetCaption(caption);
  // Stopped first, so that an interval of 0 leaves the timer off, and a restart never ticks on
  // with the old interval. With 500, the timer is set to 500 and enabled again.
  udpTimer_->SetEnabled(false);
  if (started.interval > 0) {
    udpTimer_->SetInterval(started.interval);
    udpTimer_->SetEnabled(true);
  }
}

void MainWindow::ShowStartStatus(const result::Result<>& status) {
  rxLbl_->SetCaption(session::StartStatusText(status));
}

void MainWindow::PollReceive() {
  const session::TickReading reading = traffic_->Receive();
  // A tick without datagrams leaves both labels alone, so the last datagram stays readable. When
  // several arrived, the count grows by all of them but only the newest is shown.
  if (reading.received == 0) return;
  rxCount_ = session::AddedRxCount(rxCount_, reading.received);
  ecLbl_->SetCaption(settings::NumberText(rxCount_));
  rxLbl_->SetCaption(reading.newest);
}

void MainWindow::TXcmd_Click() {
  traffic_->Send(txTb_->Text());
  const std::int32_t result = endpoint_->LastResult();
  // This label is shared with the receive count: a send puts the error number there or clears it.
  // rxCount_ itself is kept, and the running count returns with the next datagram received.
  ecLbl_->SetCaption(udp::IsWinsockError(result) ? settings::NumberText(result) : std::string());
}

void MainWindow::UDPtimer_Timer() {
  // Reading comes before the automatic send, so datagrams already waiting are shown even in a tick
  // that sends nothing.
  PollReceive();
  const std::optional<std::string> line = session::AutoLineForTick(*settings_, *clock_, regional_);
  if (!line) return;
  // The line goes through the text box because TXcmd_Click sends what the box holds; text typed
  // there is replaced.
  txTb_->SetText(*line);
  TXcmd_Click();
}

}  // namespace app
