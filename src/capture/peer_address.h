#pragma once
// The address of one end of a datagram, sized for IPv6 although the endpoint speaks IPv4 only
// today: a family, the address bytes in network order, the port and, for IPv6, the scope
// (interface index) that a link-local address needs. A plain value: compared and hashed whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace capture {

struct PeerAddress {
  enum class Family : std::uint8_t { kNone, kIpv4, kIpv6 };

  Family family = Family::kNone;
  std::uint16_t port = 0;                // host order
  std::array<std::uint8_t, 16> bytes{};  // network order; IPv4 in the first four
  std::uint32_t scopeId = 0;             // IPv6 only

  // networkAddress as Winsock's in_addr.s_addr holds it; port in host order.
  static PeerAddress Ipv4(std::uint32_t networkAddress, std::uint16_t port);
  static PeerAddress Ipv6(const std::array<std::uint8_t, 16>& address, std::uint16_t port,
                          std::uint32_t scopeId = 0);

  // The IPv4 address as in_addr.s_addr holds it; 0 for another family.
  std::uint32_t Ipv4NetworkOrder() const;

  // "a.b.c.d" or the IPv6 text form ("::1", "fe80::1%2" with its scope); empty for kNone.
  std::string AddressText() const;
  // "a.b.c.d:port", "[::1]:5000"; empty for kNone.
  std::string Text() const;

  bool operator==(const PeerAddress&) const = default;
};

struct PeerAddressHash {
  std::size_t operator()(const PeerAddress& peer) const;
};

}  // namespace capture
