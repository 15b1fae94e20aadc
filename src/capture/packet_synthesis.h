#pragma once
// The IP and UDP headers a logged datagram had on the wire, rebuilt from its row for a capture
// file: IPv4 (or IPv6 for an IPv6 peer) with the real lengths, a TTL of 64, a correct header
// checksum, and a UDP checksum over the payload when all of it was kept (when not: 0, "none",
// for IPv4; 0xFFFF for IPv6, which forbids 0).
// Received rows go from the peer to the local address, sent rows the other way.

#include <cstdint>
#include <string>

#include "capture/datagram.h"

namespace capture {

struct SynthesizedPacket {
  std::string bytes;             // headers and the kept payload: what a capture file holds
  std::uint32_t wireLength = 0;  // headers and the real payload length
};

SynthesizedPacket SynthesizePacket(const LoggedDatagram& row);

}  // namespace capture
