/*
 * Builds a session key by way of a mapped socket record.
 */
#include "session/reflector_peer.h"

#include <cstring>

namespace session {

linktest::ReflectorPeer StampPeerOf(const udp::NetAddress& address) {
  linktest::ReflectorPeer peer;
  winsock::sockaddr_storage record{};
  address.Mapped().ToRecord(record);
  // Mapped() makes an IPv4 address an IPv6 record too, so this view fits both.
  const auto& v6 = reinterpret_cast<const winsock::sockaddr_in6&>(record);
  std::memcpy(peer.address.data(), &v6.sin6_addr, peer.address.size());
  peer.port = address.Port();
  return peer;
}

}  // namespace session
