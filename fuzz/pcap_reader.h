#pragma once
// A capture file read by libpcap itself, for the fuzz targets; apart from the Pellow headers,
// whose Winsock names clash with libpcap's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fuzz {

struct ReadPacket {
  std::string bytes;             // what the file keeps of the packet
  std::uint32_t wireLength = 0;  // its length on the wire
};

// The packets of a raw IP capture file, in order; nothing when libpcap cannot open it, it is not
// raw IP, or it does not end after its last whole packet.
std::optional<std::vector<ReadPacket>> ReadRawIpCapture(const std::string& path);

}  // namespace fuzz
