#include "session/echo_role.h"

#include <cstring>

namespace session {

linktest::EchoPeer EchoPeerOf(const udp::NetAddress& address) {
  if (const auto v4 = address.Ipv4Address())
    return {static_cast<std::uint32_t>(*v4), address.Port()};
  winsock::sockaddr_storage record{};
  const int length = address.ToRecord(record);
  // FNV-1a over the address record (address, scope and port).
  std::uint32_t hash = 2166136261u;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (int i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return {hash, address.Port()};
}

void EchoRole::SetOn(bool on) {
  if (on == on_) return;
  on_ = on;
  NewGuard();
}

void EchoRole::EndpointRestarted() { NewGuard(); }

void EchoRole::NewGuard() {
  guardDelay_ = link_->ReadDelay();
  guard_ = linktest::EchoLoopGuard({linktest::LoopWindowFor(guardDelay_)});
}

void EchoRole::DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                            linktest::Nanos now) {
  if (!on_) return;
  // Capture all switched on or off, or the tick changed: the window follows.
  if (link_->ReadDelay() != guardDelay_) NewGuard();
  if (!guard_.AllowEcho(EchoPeerOf(from), bytes, now)) return;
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
