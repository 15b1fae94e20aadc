#pragma once
// The capture-file part (pellow-pcap.so): libpcap's functions that the program uses, loaded when
// a capture file is first written or read (see platform/parts/part_loader.h). A new use of
// libpcap adds its function at the end of the table and raises the version.

#include <pcap/pcap.h>

#include <cstdio>

#include "platform/parts/part_loader.h"

namespace capture {

struct PcapFunctions {
  // Writing
  pcap_t* (*openDead)(int linkType, int snapLength);
  pcap_dumper_t* (*dumpOpenOnStream)(pcap_t* pcap, std::FILE* stream);
  void (*dump)(u_char* dumper, const pcap_pkthdr* header, const u_char* bytes);
  void (*dumpClose)(pcap_dumper_t* dumper);
  void (*close)(pcap_t* pcap);
  // Reading, for opening a capture file and replaying it
  pcap_t* (*openOffline)(const char* path, char* errorBuffer);
  pcap_t* (*openOfflineWithPrecision)(const char* path, u_int precision, char* errorBuffer);
  int (*nextPacket)(pcap_t* pcap, pcap_pkthdr** header, const u_char** bytes);
  int (*linkType)(pcap_t* pcap);
  const char* (*linkTypeName)(int linkType);
  char* (*lastError)(pcap_t* pcap);
};

inline constexpr parts::PartSpec kPcapPart{"pellow-pcap.so", "The capture file", "libpcap",
                                           "libpcap.so.0.8", "libpcap0.8",       1};

// libpcap's functions from the process's loader; null, with the operator's text in failure, when
// they cannot be loaded.
inline const PcapFunctions* LoadPcap(std::string& failure) {
  return parts::ProgramParts().Load<PcapFunctions>(kPcapPart, failure);
}

}  // namespace capture
