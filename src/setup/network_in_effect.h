#pragma once
// The network setup's last line: what of the reach settings the running endpoint has in effect
// now, which may differ from the form (changes are taken at the next UDP start, and a join can
// fail).

#include <optional>
#include <string>

#include "udp/udp_endpoint.h"

namespace setup {

struct ReachInEffect {
  bool broadcasting = false;
  std::optional<std::string> joinedGroup;  // in its standard form
  std::string joinedInterface;             // MCASTIF as given; empty for the system's choice
  std::optional<udp::UdpEndpoint::JoinFailure> failedJoin;
  bool dualStack = false;

  static ReachInEffect Of(const udp::UdpEndpoint& endpoint);
};

// "In effect: " and, comma-separated in this order, "broadcast allowed", "group G joined on I"
// (or "group G: join failed (REASON)"), "dual-stack IPv6"; with none of them "In effect: IPv4
// unicast only".
std::string InEffectText(const ReachInEffect& reach);

}  // namespace setup
