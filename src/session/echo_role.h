#pragma once
// The echo role: every datagram the endpoint reads goes straight back to its sender, its bytes
// unchanged, through the endpoint's own socket (so it is a row of the traffic log, and the main
// window's EClbl, which shows the operator's own sends, stays as it was). It reads as the
// endpoint does: everything with capture all, one datagram a tick otherwise.
//
// Two copies echoing each other would bounce datagrams forever; linktest::EchoLoopGuard ends
// that after a few bounces (a peer sending us back, within the loop window, bytes we echoed to
// it), and never echoes to this copy's own port on one of its own addresses. The window follows how
// long our reads may wait (LoopWindowFor).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "linktest/echo_loop_guard.h"
#include "session/endpoint_link.h"

namespace session {

class EchoRole {
 public:
  explicit EchoRole(EndpointLink& link) : link_(&link) {}

  bool On() const { return on_; }
  // Switching on or off starts the loop guard afresh.
  void SetOn(bool on);

  // A datagram read from `from` at `now`. Echoed when the role is on, nothing holds echoes back
  // (a link test of this copy, say) and the guard lets it through.
  void DatagramRead(const udp::NetAddress& from, std::span<const char> bytes, linktest::Nanos now);

  // The endpoint started again: peers heard before are forgotten.
  void EndpointRestarted();

  std::uint64_t Echoed() const { return echoed_; }
  std::uint64_t Refused() const { return guard_ ? guard_->Refused() : 0; }
  // Echoes the guard let through that the socket could not send.
  std::uint64_t Failed() const { return failed_; }

 private:
  void NewGuard();
  void LearnOwnEndpoint(const udp::NetAddress& from);

  EndpointLink* link_;
  bool on_ = false;
  linktest::Nanos guardDelay_ = -1;  // the read delay the guard's window was made for
  // Made only while the role is on: its tables are a few hundred kilobytes that a copy which
  // never echoes has no use for.
  std::optional<linktest::EchoLoopGuard> guard_;
  std::uint64_t echoed_ = 0;
  std::uint64_t failed_ = 0;
  bool ownKnown_ = false;  // the guard knows this copy's own port and addresses
};

// The echo's line of a command's summary: "echoed N, M refused as an echo loop", and ", K failed"
// when sends failed.
std::string EchoSummaryText(const EchoRole& role);

// The guard's name for a peer: its whole address (an IPv4-mapped one as IPv4), scope and port.
linktest::EchoPeer EchoPeerOf(const udp::NetAddress& address);

}  // namespace session
