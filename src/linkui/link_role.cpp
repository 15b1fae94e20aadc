#include "linkui/link_role.h"

namespace linkui {

LinkRole::LinkRole(forms::WindowSystem& system, forms::Form& mainWindow, EndpointLink& link,
                   LinkWindowHost host, linktest::EngineOptions engine)
    : host_(host),
      echo_(link),
      tester_(link, std::move(engine)),
      window_(system, tester_, std::move(host)),
      menu_(&mainWindow.AddMenu("MenuLink", kLinkMenuCaption)),
      testItem_(&mainWindow.AddMenuItem(*menu_, "MenuLinkTest", kTestItemCaption)),
      echoItem_(&mainWindow.AddMenuItem(*menu_, "MenuLinkEcho", kEchoItemCaption)) {
  echoItem_->SetCheckable(true);
  const bool echo = host_.extra != nullptr && host_.extra->Echo;
  echo_.SetOn(echo);
  echoItem_->SetChecked(echo);
  testItem_->Click = [this](int) { window_.Open(); };
  echoItem_->Click = [this](int) { SetEcho(!echo_.On()); };
}

void LinkRole::SetEcho(bool on) {
  echo_.SetOn(on);
  echoItem_->SetChecked(on);
  if (host_.extra == nullptr || host_.extra->Echo == on) return;
  host_.extra->Echo = on;
  // A failed save leaves the role as chosen for this run; the next start reads the old file.
  if (host_.saveExtra) static_cast<void>(host_.saveExtra());
}

void LinkRole::DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                            linktest::Nanos arrival) {
  if (tester_.Busy()) {
    tester_.Receive(bytes, arrival);
    return;
  }
  echo_.DatagramRead(from, bytes, arrival);
}

void LinkRole::EndpointStopping() { window_.EndpointStopping(); }

void LinkRole::EndpointStarted() { echo_.EndpointRestarted(); }

}  // namespace linkui
