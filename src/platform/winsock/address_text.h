#pragma once
// The standard text forms of IPv4 and IPv6 addresses, both ways: pure conversions with no socket
// and no system call, shared by inet_pton and inet_ntop and by the layers above that print
// addresses. Bytes are in network order.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace winsock {

using Ipv4Bytes = std::array<unsigned char, 4>;
using Ipv6Bytes = std::array<unsigned char, 16>;

// Strict dotted decimal, as inet_pton takes it: four parts of 0 to 255 without leading zeros,
// and nothing else. The looser forms that inet_addr takes ("127.1", hex, octal) are not this.
std::optional<Ipv4Bytes> ParseIpv4Text(std::string_view text);

// An IPv6 address in any of its text forms: up to eight groups of one to four hex digits, at
// most one "::" standing for one or more zero groups, and optionally a dotted IPv4 address in
// place of the last two groups. No brackets, no zone ("%eth0"): those belong to the callers.
std::optional<Ipv6Bytes> ParseIpv6Text(std::string_view text);

std::string Ipv4Text(const Ipv4Bytes& address);

// The recommended form: lower-case hex without leading zeros, the longest run of two or more
// zero groups (the first of equal runs) as "::", and an IPv4-mapped address as ::ffff:a.b.c.d.
std::string Ipv6Text(const Ipv6Bytes& address);

// ::ffff:a.b.c.d, the form a dual-stack socket gives IPv4 peers.
bool IsV4Mapped(const Ipv6Bytes& address);
Ipv6Bytes V4Mapped(const Ipv4Bytes& address);
Ipv4Bytes MappedIpv4(const Ipv6Bytes& address);  // the last four bytes

}  // namespace winsock
