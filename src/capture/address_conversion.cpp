/*
 * Converts addresses between the plain form the capture side fills in and the endpoint's own value
 * type, and hashes the latter for use as a key. The hash goes through the plain form to reach the
 * address bytes.
 */
#include "capture/address_conversion.h"

#include <cstring>

namespace capture {

udp::NetAddress FromRaw(const RawAddress& raw) {
  if (!raw.ipv6) {
    winsock::u_long v4 = 0;
    // The four bytes are copied as they lie in memory, with no swap, and ToRaw copies them back
    // the same way.
    std::memcpy(&v4, raw.bytes.data(), sizeof v4);
    return udp::NetAddress::Ipv4(v4, raw.port);
  }
  return udp::NetAddress::Ipv6(raw.bytes, raw.port, raw.scopeId);
}

RawAddress ToRaw(const udp::NetAddress& address) {
  RawAddress raw;
  raw.port = address.Port();
  if (const auto v4 = address.Ipv4Address()) {
    std::memcpy(raw.bytes.data(), &*v4, sizeof *v4);
    return raw;
  }
  winsock::sockaddr_storage record{};
  address.ToRecord(record);
  winsock::sockaddr_in6 v6{};
  std::memcpy(&v6, &record, sizeof v6);
  raw.ipv6 = true;
  std::memcpy(raw.bytes.data(), v6.sin6_addr.s6_addr, raw.bytes.size());
  raw.scopeId = v6.sin6_scope_id;
  return raw;
}

std::size_t NetAddressHash::operator()(const udp::NetAddress& address) const {
  // FNV-1a over the fields; addresses are few, the hash only has to spread them.
  std::uint64_t hash = 14695981039346656037ull;
  // Takes the low byte first whatever the host's byte order: port 12345 (0x3039) mixes 0x39, then
  // 0x30.
  const auto mix = [&hash](std::uint64_t value, int bytesOfValue) {
    for (int i = 0; i < bytesOfValue; ++i) {
      hash ^= (value >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
  };
  mix(address.family() == udp::NetAddress::Family::kIpv6 ? 6 : 4, 1);
  mix(address.Port(), 2);
  mix(address.ScopeId(), 4);
  for (const std::uint8_t byte : ToRaw(address).bytes) mix(byte, 1);
  return static_cast<std::size_t>(hash);
}

}  // namespace capture
