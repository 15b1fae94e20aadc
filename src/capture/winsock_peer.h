#pragma once
// Between the endpoint's Winsock address records and the log's addresses.

#include "capture/peer_address.h"
#include "platform/winsock/winsock.h"

namespace capture {

inline PeerAddress PeerOf(const winsock::sockaddr_in& record) {
  return PeerAddress::Ipv4(record.sin_addr.s_addr, winsock::ntohs(record.sin_port));
}

// The record of an IPv4 address; for another family, a record of 0.0.0.0 and the port.
inline winsock::sockaddr_in RecordOf(const PeerAddress& peer) {
  winsock::sockaddr_in record{};
  record.sin_family = static_cast<std::int16_t>(winsock::AF_INET);
  record.sin_port = winsock::htons(peer.port);
  record.sin_addr.s_addr = peer.Ipv4NetworkOrder();
  return record;
}

}  // namespace capture
