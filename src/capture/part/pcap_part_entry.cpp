// The capture-file part: the one place that links libpcap (see capture/pcap_part.h).

#include "capture/pcap_part.h"

// Hands the loader the table of libpcap functions, or null when the version asked for is not this
// part's, as a caller with another table layout would call the wrong entries. The entries are
// matched by position, so they stand in the order of PcapFunctions. The table is static: the
// pointer outlives the call.
extern "C" __attribute__((visibility("default"))) const void* pellow_part_entry(int version) {
  static const capture::PcapFunctions functions{&pcap_open_dead,
                                                &pcap_dump_fopen,
                                                &pcap_dump,
                                                &pcap_dump_close,
                                                &pcap_close,
                                                &pcap_open_offline,
                                                &pcap_open_offline_with_tstamp_precision,
                                                &pcap_next_ex,
                                                &pcap_datalink,
                                                &pcap_datalink_val_to_name,
                                                &pcap_geterr};
  return version == capture::kPcapPart.version ? &functions : nullptr;
}
