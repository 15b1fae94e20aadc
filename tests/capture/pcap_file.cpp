/*
 * Loads a whole capture file into memory through libpcap's offline reader, copying each packet
 * because libpcap may reuse its buffer at the next read.
 */
#include "capture/pcap_file.h"

#include <pcap/pcap.h>

namespace capture::testing_pcap {

PcapFile ReadPcapFile(const std::string& path) {
  PcapFile file;
  char error[PCAP_ERRBUF_SIZE] = {};
  pcap_t* pcap = pcap_open_offline(path.c_str(), error);
  if (pcap == nullptr) {
    file.error = error;
    return file;
  }
  file.rawLink = pcap_datalink(pcap) == DLT_RAW;
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  while (pcap_next_ex(pcap, &header, &data) == 1) {
    // A packet cut short in the capture has len above caplen, and only caplen bytes may be read.
    file.packets.push_back({header->ts.tv_sec, header->ts.tv_usec, header->len,
                            std::string(reinterpret_cast<const char*>(data), header->caplen)});
  }
  pcap_close(pcap);
  return file;
}

}  // namespace capture::testing_pcap
