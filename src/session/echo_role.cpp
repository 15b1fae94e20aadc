#include "session/echo_role.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "capture/endpoint_details.h"

namespace session {

linktest::EchoPeer EchoPeerOf(const udp::NetAddress& address) {
  if (const auto v4 = address.Ipv4Address()) {
    return linktest::EchoPeer::Ipv4(static_cast<std::uint32_t>(*v4), address.Port());
  }
  winsock::sockaddr_storage record{};
  address.ToRecord(record);
  winsock::sockaddr_in6 v6{};
  std::memcpy(&v6, &record, sizeof v6);
  std::array<std::uint8_t, 16> bytes{};
  std::memcpy(bytes.data(), v6.sin6_addr.s6_addr, bytes.size());
  return linktest::EchoPeer::Ipv6(bytes, address.Port(), address.ScopeId());
}

void EchoRole::SetOn(bool on) {
  if (on == on_) return;
  on_ = on;
  NewGuard();
}

void EchoRole::EndpointRestarted() { NewGuard(); }

void EchoRole::NewGuard() {
  ownKnown_ = false;
  if (!on_) {
    guard_.reset();
    return;
  }
  guardDelay_ = link_->ReadDelay();
  guard_.emplace(linktest::EchoGuardLimits{linktest::LoopWindowFor(guardDelay_)});
}

void EchoRole::LearnOwnEndpoint(const udp::NetAddress& from) {
  // The socket's port is there from its first datagram read on (a client's from its first send).
  const udp::NetAddress local = link_->LocalToward(from);
  if (local.Port() == 0) return;
  std::vector<linktest::EchoPeer> own;
  for (const udp::NetAddress& address : capture::HostAddresses())
    own.push_back(EchoPeerOf(address));
  own.push_back(EchoPeerOf(local));
  guard_->SetOwnEndpoint(local.Port(), std::move(own));
  ownKnown_ = true;
}

void EchoRole::DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                            linktest::Nanos now) {
  if (!on_) return;
  // Capture all switched on or off, or the tick changed: the window follows.
  if (link_->ReadDelay() != guardDelay_) NewGuard();
  if (!ownKnown_) LearnOwnEndpoint(from);
  if (!guard_->AllowEcho(EchoPeerOf(from), bytes, now)) return;
  if (link_->SendTo(from, bytes)) {
    ++echoed_;
  } else {
    ++failed_;
  }
}

std::string EchoSummaryText(const EchoRole& role) {
  return "echoed " + std::to_string(role.Echoed()) + ", " + std::to_string(role.Refused()) +
         " refused as an echo loop" +
         (role.Failed() > 0 ? ", " + std::to_string(role.Failed()) + " failed" : std::string());
}

}  // namespace session
