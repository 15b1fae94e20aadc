#pragma once
// Saving the log, or some of its rows, as a capture file (.pcap) or as CSV (.csv). Either file is
// written beside its target and renamed over it once whole (see ReplacementFile), so a failed
// save leaves the log and any file at the path as they were and says so.
//
// .pcap: libpcap's format, link type RAW (101): one IPv4 or IPv6 packet per row with the UDP
// header rebuilt (see SynthesizePacket), stamped with the row's time to the microsecond. Rows of
// failed sends are left out, as they never reached the wire; a datagram dropped as too long is
// there with its real length and the bytes kept of it.
//
// .csv: CsvHeader(), then CsvLine() of each row, every line ended by CR LF.

#include <cstdint>
#include <span>
#include <string>

#include "capture/datagram_log.h"
#include "capture/write_result.h"

namespace capture {

// Every kept row, oldest first.
WriteResult SavePcap(const std::string& path, const DatagramLog& log);
// The given rows, in the order given; sequences no longer kept are passed over.
WriteResult SavePcap(const std::string& path, const DatagramLog& log,
                     std::span<const std::uint64_t> sequences);

WriteResult SaveCsv(const std::string& path, const DatagramLog& log);
WriteResult SaveCsv(const std::string& path, const DatagramLog& log,
                    std::span<const std::uint64_t> sequences);

// The rows as CSV lines, each ended by CR LF, without the header: what Copy puts on the
// clipboard.
std::string CsvLines(const DatagramLog& log, std::span<const std::uint64_t> sequences);

}  // namespace capture
