#pragma once
// MainUI, the program's one permanent window: the parameter panel, the last datagram received
// with its count, the text to send with its Send button, the poll timer and the menu bar
// (Exit > Confirm, Setup). It shows the UDP endpoint; start-up and shutdown belong to the
// application, which plugs them in through the hooks below. It reads and sends through the
// endpoint's traffic, so that every datagram is logged.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/forms/form.h"
#include "platform/result/result.h"
#include "platform/text/regional.h"
#include "session/clock.h"
#include "session/traffic.h"
#include "udp/udp_endpoint.h"
#include "udp/udp_settings.h"

namespace forms {
class WindowSystem;
}

namespace app {

class MainWindow {
 public:
  // Creates the form "MainUI" with its design values. Nothing is read from the endpoint or the
  // settings until the handlers run.
  MainWindow(forms::WindowSystem& system, udp::UdpEndpoint& endpoint, session::Traffic& traffic,
             const udp::UdpSettings& settings, session::Clock& clock,
             text::RegionalSettings regional);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  forms::Form& Window() const { return *form_; }
  forms::Label& ParmLbl() const { return *parmLbl_; }
  forms::Label& Label1() const { return *label1_; }
  forms::Label& EClbl() const { return *ecLbl_; }
  forms::Label& RXlbl() const { return *rxLbl_; }
  forms::CommandButton& TXcmd() const { return *txCmd_; }
  forms::TextBox& TXtb() const { return *txTb_; }
  forms::Timer& UDPtimer() const { return *udpTimer_; }
  forms::MenuItem& MenuExit() const { return *menuExit_; }
  forms::MenuItem& MenuExitConfirm() const { return *menuExitConfirm_; }
  forms::MenuItem& MenuSetupSys() const { return *menuSetupSys_; }

  // Datagrams shown since the window was created.
  std::int32_t RxCount() const { return rxCount_; }

  // The parameter panel: role (and " (Disabled)"), this host's address (or that it is being
  // looked up), the peer, the port, on four lines broken by a lone CR, and what the running
  // endpoint reaches beyond unicast (see ParameterText).
  void SetParmLbl();
  // What a UDP start did: the title is the program's name, with " Server" or " Client" added
  // while the endpoint runs; the timer is switched off and, when the start gave an interval, on
  // again at it.
  void ApplyUdpStart(const udp::UdpStarted& started, const std::string& programName);
  // The receive panel: the status of a UDP start, or "Ready" when it has none.
  void ShowStartStatus(const result::Result<>& status);
  // The tick's read: each datagram received counts, the newest is shown; nothing received
  // changes nothing. One read, or with capture all everything read since the tick before.
  void PollReceive();
  void TXcmd_Click();
  void UDPtimer_Timer();

  // Hooks of the application: the load event, Exit > Confirm (also run by closing the window),
  // and the Setup entry of the menu bar.
  std::function<void()> FormLoad;
  std::function<void()> MenuExitConfirmClick;
  std::function<void()> MenuSetupSysClick;

 private:
  void Build();

  udp::UdpEndpoint* endpoint_;
  session::Traffic* traffic_;
  const udp::UdpSettings* settings_;
  session::Clock* clock_;
  text::RegionalSettings regional_;
  std::int32_t rxCount_ = 0;

  forms::Form* form_;
  forms::Label* parmLbl_ = nullptr;
  forms::Label* label1_ = nullptr;
  forms::Label* ecLbl_ = nullptr;
  forms::Label* rxLbl_ = nullptr;
  forms::CommandButton* txCmd_ = nullptr;
  forms::TextBox* txTb_ = nullptr;
  forms::Timer* udpTimer_ = nullptr;
  forms::MenuItem* menuExit_ = nullptr;
  forms::MenuItem* menuExitConfirm_ = nullptr;
  forms::MenuItem* menuSetupSys_ = nullptr;
};

}  // namespace app
