/*
 * Builds, prints and hashes endpoint addresses held as plain values. The factories fill only the
 * fields of their family and leave the rest at zero, which equality and the hash depend on, as
 * both look at the whole value. Text wraps AddressText and adds the port.
 */
#include "capture/peer_address.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <cstring>

namespace capture {

PeerAddress PeerAddress::Ipv4(std::uint32_t networkAddress, std::uint16_t port) {
  PeerAddress peer;
  peer.family = Family::kIpv4;
  peer.port = port;
  std::memcpy(peer.bytes.data(), &networkAddress, sizeof networkAddress);
  return peer;
}

PeerAddress PeerAddress::Ipv6(const std::array<std::uint8_t, 16>& address, std::uint16_t port,
                              std::uint32_t scopeId) {
  PeerAddress peer;
  peer.family = Family::kIpv6;
  peer.port = port;
  peer.bytes = address;
  peer.scopeId = scopeId;
  return peer;
}

std::uint32_t PeerAddress::Ipv4NetworkOrder() const {
  if (family != Family::kIpv4) return 0;
  std::uint32_t address = 0;
  std::memcpy(&address, bytes.data(), sizeof address);
  return address;
}

std::string PeerAddress::AddressText() const {
  char text[INET6_ADDRSTRLEN + IF_NAMESIZE + 1] = {};
  switch (family) {
    case Family::kNone:
      return {};
    case Family::kIpv4:
      inet_ntop(AF_INET, bytes.data(), text, sizeof text);
      return text;
    case Family::kIpv6:
      inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
      if (scopeId == 0) return text;
      // The scope by its interface name where the interface still exists, as ping and ip print it.
      char name[IF_NAMESIZE] = {};
      if (if_indextoname(scopeId, name) != nullptr) return std::string(text) + "%" + name;
      return std::string(text) + "%" + std::to_string(scopeId);
  }
  return {};
}

std::string PeerAddress::Text() const {
  switch (family) {
    case Family::kNone:
      return {};
    case Family::kIpv4:
      return AddressText() + ":" + std::to_string(port);
    case Family::kIpv6:
      // The brackets keep the port apart from the colons of the address itself.
      return "[" + AddressText() + "]:" + std::to_string(port);
  }
  return {};
}

std::size_t PeerAddressHash::operator()(const PeerAddress& peer) const {
  // FNV-1a over the fields; peers are few, the hash only has to spread them.
  std::uint64_t hash = 14695981039346656037ull;
  // Takes the low byte first, by shifts: port 5000 (0x1388) mixes 0x88, then 0x13.
  const auto mix = [&hash](std::uint64_t value, int bytesOfValue) {
    for (int i = 0; i < bytesOfValue; ++i) {
      hash ^= (value >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
  };
  mix(static_cast<std::uint64_t>(peer.family), 1);
  mix(peer.port, 2);
  for (const std::uint8_t byte : peer.bytes) mix(byte, 1);
  mix(peer.scopeId, 4);
  return static_cast<std::size_t>(hash);
}

}  // namespace capture
