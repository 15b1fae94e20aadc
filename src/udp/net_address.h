#pragma once
// One IPv4 or IPv6 address with its port, and for a link-local IPv6 address its scope: what the
// endpoint sends to and hears from, taken from text or from a Winsock record and printed in the
// standard forms ("10.0.0.1:5000", "[::1]:5000", "fe80::1%eth0"; an IPv4-mapped address as its
// IPv4 address).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/winsock/address_text.h"
#include "platform/winsock/winsock.h"

namespace udp {

class NetAddress {
 public:
  enum class Family : std::uint8_t { kIpv4, kIpv6 };

  NetAddress() = default;  // 0.0.0.0, port 0
  // networkAddress in network byte order; port in host order, as everywhere in this type.
  static NetAddress Ipv4(winsock::u_long networkAddress, std::uint16_t port = 0);
  static NetAddress Ipv6(const winsock::Ipv6Bytes& bytes, std::uint16_t port = 0,
                         std::uint32_t scopeId = 0);

  // From a record as recvfrom fills it or bind takes it; nothing for a record of another family
  // or one shorter than its family's.
  static std::optional<NetAddress> FromRecord(const winsock::sockaddr* record, int length);

  // A host literal, no name lookup: IPv4 in any form inet_addr takes, or IPv6 text, optionally
  // in brackets, optionally with a zone after "%" (an interface name or index). Nothing for
  // anything else; "255.255.255.255" is an address here, not a failure.
  static std::optional<NetAddress> ParseHost(std::string_view text, std::uint16_t port = 0);

  Family family() const { return family_; }
  std::uint16_t Port() const { return port_; }
  std::uint32_t ScopeId() const { return scopeId_; }
  // The address's bytes in network order: IPv4 in the first four.
  const winsock::Ipv6Bytes& Bytes() const { return bytes_; }
  NetAddress WithPort(std::uint16_t port) const;

  bool IsV4Mapped() const;
  // The IPv4 address of an IPv4 or IPv4-mapped address (network byte order).
  std::optional<winsock::u_long> Ipv4Address() const;
  // 224.0.0.0/4, ff00::/8, or a mapped 224.0.0.0/4.
  bool IsMulticast() const;
  // 255.255.255.255, plain or mapped.
  bool IsLimitedBroadcast() const;

  // The address as a dual-stack socket takes it: IPv4 as ::ffff:a.b.c.d; IPv6 as it is.
  NetAddress Mapped() const;

  // The Winsock record of the address and its length (16 for IPv4, 28 for IPv6).
  int ToRecord(winsock::sockaddr_storage& record) const;

  // "10.0.0.1", "::1", "fe80::1%eth0" (the zone by name when the interface has one, else by
  // number); an IPv4-mapped address as its IPv4 text.
  std::string HostText() const;
  // HostText with the port: "10.0.0.1:5000", "[::1]:5000", "[fe80::1%eth0]:5000".
  std::string Text() const;

  bool operator==(const NetAddress&) const = default;

 private:
  Family family_ = Family::kIpv4;
  winsock::Ipv6Bytes bytes_{};  // IPv4: the first four
  std::uint16_t port_ = 0;
  std::uint32_t scopeId_ = 0;
};

}  // namespace udp
