#pragma once
// A capture file as libpcap's own reader gives it back. Apart from the tests' other files, as
// libpcap's header brings the POSIX socket headers, which clash with winsock.h.

#include <cstdint>
#include <string>
#include <vector>

namespace capture::testing_pcap {

struct PcapPacket {
  std::int64_t seconds = 0;
  std::int64_t microseconds = 0;
  std::uint32_t wireLength = 0;
  std::string bytes;  // what the file holds of the packet
};

struct PcapFile {
  std::string error;     // libpcap's, when it could not open the file
  bool rawLink = false;  // link type RAW: packets begin with their IP header
  std::vector<PcapPacket> packets;
};

PcapFile ReadPcapFile(const std::string& path);

}  // namespace capture::testing_pcap
