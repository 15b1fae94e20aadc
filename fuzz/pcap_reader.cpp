/*
 * Reads a capture to its end through libpcap and hands back copies of its packets, all or nothing.
 */
#include "pcap_reader.h"

#include <pcap/pcap.h>

namespace fuzz {

std::optional<std::vector<ReadPacket>> ReadRawIpCapture(const std::string& path) {
  char error[PCAP_ERRBUF_SIZE];
  pcap_t* pcap = pcap_open_offline(path.c_str(), error);
  if (pcap == nullptr) return std::nullopt;
  std::vector<ReadPacket> packets;
  pcap_pkthdr* header = nullptr;
  const u_char* packet = nullptr;
  int got = 0;
  while ((got = pcap_next_ex(pcap, &header, &packet)) == 1) {
    // Copied at once, because libpcap may reuse the packet's memory on the next read.
    packets.push_back(
        {std::string(reinterpret_cast<const char*>(packet), header->caplen), header->len});
  }
  // PCAP_ERROR_BREAK is a savefile's ordinary end; a read error gives another code.
  const bool whole = got == PCAP_ERROR_BREAK && pcap_datalink(pcap) == DLT_RAW;
  pcap_close(pcap);
  if (!whole) return std::nullopt;
  return packets;
}

}  // namespace fuzz
