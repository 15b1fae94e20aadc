#pragma once
// A saved packet's To as the window sends to it: "host:port" or "[v6]:port" with the host an
// address (no name lookup: the window never waits on the network), or empty for the peer.

#include <optional>
#include <string>
#include <string_view>

#include "udp/net_address.h"

namespace packets {

// The address of a To; nothing, with the reason in fault, for text that is not one.
std::optional<udp::NetAddress> ParseTo(std::string_view to, std::string& fault);

}  // namespace packets
