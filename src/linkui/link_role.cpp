/*
 * Puts three roles on one endpoint, each reached from the same menu: the link tester with its
 * window, the echo and the STAMP reflector. A datagram goes to the tester while a test is busy,
 * otherwise to the reflector and, if that declines it, to the echo. Menu clicks go through SetEcho
 * and SetReflect, which apply a choice and save it if it changed; SettingsLoaded uses ShowEcho and
 * ShowReflect, which only apply.
 */
#include "linkui/link_role.h"

namespace linkui {

LinkRole::LinkRole(forms::WindowSystem& system, forms::Form& mainWindow,
                   session::EndpointLink& link, session::EchoRole& echo, LinkWindowHost host,
                   linktest::EngineOptions engine)
    : link_(&link),
      host_(host),
      echo_(&echo),
      tester_(link, std::move(engine)),
      window_(system, tester_, std::move(host)),
      menu_(&mainWindow.AddMenu("MenuLink", kLinkMenuCaption)),
      testItem_(&mainWindow.AddMenuItem(*menu_, "MenuLinkTest", kTestItemCaption)),
      echoItem_(&mainWindow.AddMenuItem(*menu_, "MenuLinkEcho", kEchoItemCaption)),
      reflectItem_(&mainWindow.AddMenuItem(*menu_, "MenuLinkReflect", kReflectItemCaption)),
      echoTimer_(&window_.Window().AddTimer("EchoTimer")),
      stamp_(link) {
  echoItem_->SetCheckable(true);
  reflectItem_->SetCheckable(true);
  reflectItem_->Click = [this](int) { SetReflect(!stamp_.On()); };
  echoTimer_->SetInterval(1);
  // What the reader echoes itself needs no drain between ticks; the STAMP reflector's answers
  // and the echoes of one a tick do.
  echoTimer_->OnTimer = [this] {
    if (!tester_.Busy() && (stamp_.On() || !link_->ReaderAnswers())) link_->ReadWaiting();
  };
  testItem_->Click = [this](int) { window_.Open(); };
  echoItem_->Click = [this](int) { SetEcho(!echo_->On()); };
  SettingsLoaded();
}

void LinkRole::ShowEcho(bool on) {
  // Switched before FollowRoles, which reads the role's state back.
  echo_->SetOn(on);
  echoItem_->SetChecked(on);
  FollowRoles();
}

void LinkRole::ShowReflect(bool on) {
  stamp_.SetOn(on);
  echo_->SetLeaveStamp(on);
  reflectItem_->SetChecked(on);
  FollowRoles();
}

// One timer serves both roles, so switching one off must not stop it while the other is on.
void LinkRole::FollowRoles() { echoTimer_->SetEnabled(echo_->On() || stamp_.On()); }

void LinkRole::SettingsLoaded() {
  // The echo's own state is passed back to it, to bring the menu and timer in line; the
  // reflector's comes from the settings, and is off without them.
  ShowEcho(echo_->On());
  ShowReflect(host_.extra != nullptr && host_.extra->StampReflect);
}

void LinkRole::SetReflect(bool on) {
  ShowReflect(on);
  // The role is already switched here; only the saving is skipped, when there are no settings or
  // they hold this value.
  if (host_.extra == nullptr || host_.extra->StampReflect == on) return;
  host_.extra->StampReflect = on;
  if (host_.saveExtra) static_cast<void>(host_.saveExtra());
}

void LinkRole::SetEcho(bool on) {
  ShowEcho(on);
  if (host_.extra == nullptr || host_.extra->Echo == on) return;
  host_.extra->Echo = on;
  // A failed save leaves the role as chosen for this run; the next start reads the old file.
  if (host_.saveExtra) static_cast<void>(host_.saveExtra());
}

void LinkRole::DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                            linktest::Nanos arrival, const capture::ArrivalMarks& marks) {
  // During a test neither answering role sees a datagram. An unknown TOS is passed as nullopt, so
  // that it cannot pass for a marking of 0.
  if (tester_.Busy()) {
    tester_.Receive(bytes, arrival,
                    marks.tosKnown ? std::optional<std::uint8_t>(marks.tos) : std::nullopt);
    return;
  }
  if (stamp_.DatagramRead(from, bytes, arrival, marks)) return;
  echo_->DatagramRead(from, bytes, arrival);
}

void LinkRole::EndpointStopping() { window_.EndpointStopping(); }

void LinkRole::EndpointStarted() { echo_->EndpointRestarted(); }

}  // namespace linkui
