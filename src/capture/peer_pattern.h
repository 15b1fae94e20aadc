#pragma once
// Which peers a filter takes: a port alone ("40004", ":40004"), an address with or without its
// port ("127.0.0.1", "127.0.0.1:40004", "::1", "[::1]:5000"), or a prefix in CIDR form
// ("127.0.0.0/8", "::1/128", "[fe80::/10]:5000"). An IPv4-mapped peer is taken as its IPv4
// address, as it is printed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "udp/net_address.h"

namespace capture {

struct PeerPattern {
  bool anyAddress = true;  // a port alone
  bool ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};  // network order; IPv4 in the first four
  int prefixBits = 0;                    // of bytes that must match: 32 or 128 for one address
  std::uint32_t scopeId = 0;             // an IPv6 zone given, else 0 (any)
  std::optional<std::uint16_t> port;     // nothing: any port

  bool Matches(const udp::NetAddress& peer) const;
};

// The pattern, or the reason the text is none ("'10.0.0.1:x' has no port after ':'").
struct PeerPatternParse {
  std::optional<PeerPattern> pattern;
  std::string problem;
};

PeerPatternParse ParsePeerPattern(std::string_view text);

}  // namespace capture
