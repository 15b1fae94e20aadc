#pragma once
// The link subsystem of the running program: the echo role, the link test and its window, and
// the main window's "Lin&k" menu with "&Test..." (the window), "&Echo" and "&Reflect STAMP" (the
// STAMP reflector role; both check items kept in
// EX.dat). Every datagram the endpoint reads comes here: to the link test while it runs (no
// echo then, so the test's own echoes are never sent back), to the echo role otherwise. With
// the echo role on and capture all, the reader echoes as it reads (session::EchoRole); what the
// STAMP reflector answers is taken every millisecond.

#include <functional>
#include <span>

#include "linkui/link_test_window.h"
#include "linkui/link_tester.h"
#include "linkui/stamp_role.h"
#include "session/echo_role.h"
#include "session/endpoint_link.h"

namespace linkui {

inline constexpr const char* kLinkMenuCaption = "Lin&k";
inline constexpr const char* kTestItemCaption = "&Test\x85";
inline constexpr const char* kEchoItemCaption = "&Echo";
inline constexpr const char* kReflectItemCaption = "&Reflect STAMP";

class LinkRole : public session::LinkReader {
 public:
  // Adds the menu to mainWindow. The echo role is the endpoint's (session::Session owns it and
  // sets it as EX.dat says); the menu shows it as it is.
  LinkRole(forms::WindowSystem& system, forms::Form& mainWindow, session::EndpointLink& link,
           session::EchoRole& echo, LinkWindowHost host, linktest::EngineOptions engine = {});
  LinkRole(const LinkRole&) = delete;
  LinkRole& operator=(const LinkRole&) = delete;

  // A datagram the endpoint read, at arrival on the monotonic clock (linktest::MonotonicNow),
  // with the TTL and TOS it came with.
  void DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                    linktest::Nanos arrival, const capture::ArrivalMarks& marks) override;
  // The endpoint's socket is about to go (a restart, the exit): a test ends here.
  void EndpointStopping() override;
  // The endpoint started (again): the echo role forgets its peers.
  void EndpointStarted() override;
  // The program ends: see LinkTestWindow::ProgramEnding.
  void ProgramEnding() { window_.ProgramEnding(); }

  // Link > Echo: the role switched and EX.dat written.
  void SetEcho(bool on);
  // Link > Reflect STAMP: the STAMP reflector switched and EX.dat written (STAMPREFLECT).
  void SetReflect(bool on);
  // EX.dat was read (again) and the echo role set as it says: the menu shows it, nothing written.
  void SettingsLoaded();

  session::EchoRole& Echo() { return *echo_; }
  LinkTester& Tester() { return tester_; }
  LinkTestWindow& Window() { return window_; }
  forms::MenuItem& LinkMenu() const { return *menu_; }
  forms::MenuItem& TestItem() const { return *testItem_; }
  forms::MenuItem& EchoItem() const { return *echoItem_; }
  forms::MenuItem& ReflectItem() const { return *reflectItem_; }
  StampRole& Reflector() { return stamp_; }
  // Runs while the echo or the reflector role is on: what capture all reads and the reader does
  // not echo itself is answered within a millisecond, not at the endpoint's next tick.
  forms::Timer& EchoTimer() const { return *echoTimer_; }

 private:
  void ShowEcho(bool on);
  void ShowReflect(bool on);
  void FollowRoles();

  session::EndpointLink* link_;
  LinkWindowHost host_;
  session::EchoRole* echo_;
  LinkTester tester_;
  LinkTestWindow window_;
  forms::MenuItem* menu_;
  forms::MenuItem* testItem_;
  forms::MenuItem* echoItem_;
  forms::MenuItem* reflectItem_;
  forms::Timer* echoTimer_;
  StampRole stamp_;
};

}  // namespace linkui
