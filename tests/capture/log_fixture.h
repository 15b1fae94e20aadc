#pragma once
// Rows made up for the log's own tests: a datagram from a peer of 10.0.0.x at a given time.
// The row views its bytes, which must outlive it until it is appended.

#include <cstdint>
#include <string>

#include "capture/datagram_log.h"

namespace capture::testing_rows {

inline udp::NetAddress Peer(int host, std::uint16_t port) {
  const std::uint32_t address = 10u | (static_cast<std::uint32_t>(host) << 24);  // 10.0.0.host
  return udp::NetAddress::Ipv4(address, port);
}

inline NewDatagram Incoming(std::int64_t timeNs, std::string_view bytes, int host = 1,
                            std::uint16_t port = 5000) {
  NewDatagram datagram;
  datagram.timeNs = timeNs;
  datagram.direction = Direction::kIn;
  datagram.length = static_cast<std::uint32_t>(bytes.size());
  datagram.peer = Peer(host, port);
  datagram.local = Peer(100, 12345);
  datagram.bytes = bytes;
  return datagram;
}

inline NewDatagram Outgoing(std::int64_t timeNs, std::string_view bytes, int host = 1,
                            std::uint16_t port = 5000) {
  NewDatagram datagram = Incoming(timeNs, bytes, host, port);
  datagram.direction = Direction::kOut;
  return datagram;
}

}  // namespace capture::testing_rows
