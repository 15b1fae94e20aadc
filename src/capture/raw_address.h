#pragma once
// An address as the POSIX side of the capture reads it off a socket, before it becomes a
// udp::NetAddress (whose header cannot meet the POSIX socket headers). IPv4-mapped peers of a
// dual-stack socket arrive here as IPv4.

#include <array>
#include <cstdint>

namespace capture {

struct RawAddress {
  bool ipv6 = false;
  std::uint16_t port = 0;                // host order
  std::array<std::uint8_t, 16> bytes{};  // network order; IPv4 in the first four
  std::uint32_t scopeId = 0;
};

}  // namespace capture
