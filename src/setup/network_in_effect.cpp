#include "setup/network_in_effect.h"

#include <vector>

#include "udp/winsock_error_text.h"

namespace setup {

ReachInEffect ReachInEffect::Of(const udp::UdpEndpoint& endpoint) {
  ReachInEffect reach;
  reach.broadcasting = endpoint.Broadcasting();
  if (const auto group = endpoint.JoinedGroup()) {
    reach.joinedGroup = group->HostText();
    reach.joinedInterface = endpoint.JoinedInterface();
  }
  reach.failedJoin = endpoint.FailedJoin();
  reach.dualStack = endpoint.DualStack();
  return reach;
}

std::string InEffectText(const ReachInEffect& reach) {
  std::vector<std::string> parts;
  if (reach.broadcasting) parts.emplace_back("broadcast allowed");
  if (reach.joinedGroup) {
    const std::string on =
        reach.joinedInterface.empty() ? "the default interface" : reach.joinedInterface;
    parts.push_back("group " + *reach.joinedGroup + " joined on " + on);
  } else if (reach.failedJoin) {
    // The operator's message ends its sentence; inside the brackets it needs no full stop.
    std::string why = udp::WinsockErrorText(reach.failedJoin->code);
    if (!why.empty() && why.back() == '.') why.pop_back();
    parts.push_back("group " + reach.failedJoin->group + ": join failed (" + why + ")");
  }
  if (reach.dualStack) parts.emplace_back("dual-stack IPv6");
  if (parts.empty()) return "In effect: IPv4 unicast only";
  std::string text = "In effect: ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += ", ";
    text += parts[i];
  }
  return text;
}

}  // namespace setup
