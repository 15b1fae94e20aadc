#include "session/echo_role.h"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "capture/address_conversion.h"
#include "capture/endpoint_details.h"
#include "linktest/stamp_packet.h"

namespace session {
namespace {

// How often the reader's answers take the wall clock's offset to the monotonic one afresh: far
// within the guard's window, so a clock step costs the guard at most this much.
constexpr std::int64_t kOffsetEvery = 100 * linktest::kMillisecond;

}  // namespace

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

linktest::EchoPeer EchoPeerOf(const capture::RawAddress& address) {
  // The reader gives an IPv4-mapped peer as IPv4 already.
  if (!address.ipv6) {
    std::uint32_t v4 = 0;
    std::memcpy(&v4, address.bytes.data(), sizeof v4);
    return linktest::EchoPeer::Ipv4(v4, address.port);
  }
  return linktest::EchoPeer::Ipv6(address.bytes, address.port, address.scopeId);
}

EchoRole::~EchoRole() { link_->ReleaseReadAnswerer(&answerer_); }

void EchoRole::SetOn(bool on) {
  if (on == on_) return;
  Detach();
  on_ = on;
  NewGuard(link_->ReadDelay());
  Attach();
}

void EchoRole::EndpointRestarted() {
  Detach();
  NewGuard(link_->ReadDelay());
  Attach();
}

void EchoRole::SetLeaveStamp(bool leave) {
  if (leave == leaveStamp_) return;
  Detach();
  leaveStamp_ = leave;
  Attach();
}

void EchoRole::NewGuard(linktest::Nanos readDelay) {
  ownKnown_ = false;
  refused_.store(0, std::memory_order_relaxed);
  if (!on_) {
    guard_.reset();
    return;
  }
  guardDelay_ = readDelay;
  guard_.emplace(linktest::EchoGuardLimits{linktest::LoopWindowFor(guardDelay_)});
}

void EchoRole::LearnOwnEndpoint(const udp::NetAddress& local) {
  // The socket's port is there from its first datagram read on (a client's from its first send).
  if (local.Port() == 0) return;
  std::vector<linktest::EchoPeer> own;
  for (const udp::NetAddress& address : capture::HostAddresses())
    own.push_back(EchoPeerOf(address));
  own.push_back(EchoPeerOf(local));
  guard_->SetOwnEndpoint(local.Port(), std::move(own));
  ownKnown_ = true;
}

bool EchoRole::Allow(const linktest::EchoPeer& from, std::span<const char> bytes,
                     linktest::Nanos now) {
  const bool allowed = guard_->AllowEcho(from, bytes, now);
  if (!allowed) refused_.store(guard_->Refused(), std::memory_order_relaxed);
  return allowed;
}

void EchoRole::DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                            linktest::Nanos now) {
  if (!on_ || link_->ReaderAnswers()) return;
  // Capture all switched on or off, or the tick changed: the window follows.
  if (link_->ReadDelay() != guardDelay_) NewGuard(link_->ReadDelay());
  if (!ownKnown_) LearnOwnEndpoint(link_->LocalToward(from));
  if (!Allow(EchoPeerOf(from), bytes, now)) return;
  Count(link_->SendTo(from, bytes) ? echoed_ : failed_);
}

// On the reader's thread: the guard is the reader's while it answers.
bool EchoRole::ReaderEcho::Answer(const capture::RawAddress& from, std::span<const char> bytes,
                                  std::int64_t timeNs, capture::ReaderSocket& socket) {
  EchoRole& role = *role_;
  // The reader reads at once: its reads wait for nothing.
  if (role.guardDelay_ != 0) role.NewGuard(0);
  if (role.leaveStamp_ && linktest::ParseStampSender(bytes)) return false;
  if (!role.ownKnown_) role.LearnOwnEndpoint(capture::FromRaw(socket.LocalToward(from)));
  if (role.offsetTakenAt_ == 0 || timeNs - role.offsetTakenAt_ >= kOffsetEvery ||
      timeNs < role.offsetTakenAt_) {
    role.wallToMonotonic_ =
        linktest::WallToMonotonicOffset(linktest::WallNow, linktest::MonotonicNow);
    role.offsetTakenAt_ = timeNs;
  }
  return role.Allow(EchoPeerOf(from), bytes, timeNs + role.wallToMonotonic_);
}

void EchoRole::ReaderEcho::Sent(int winsockError) {
  Count(winsockError == 0 ? role_->echoed_ : role_->failed_);
}

std::string EchoSummaryText(const EchoRole& role) {
  return "echoed " + std::to_string(role.Echoed()) + ", " + std::to_string(role.Refused()) +
         " refused as an echo loop" +
         (role.Failed() > 0 ? ", " + std::to_string(role.Failed()) + " failed" : std::string());
}

}  // namespace session
