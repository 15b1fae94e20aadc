#pragma once
// The per-peer figures as text: the columns of the peers table, one CSV line a peer, and the
// CSV file. Numbers in the C locale (a point for the decimals), so the file reads the same on
// every machine; a figure not known yet (the gap of a peer heard once) is an empty field.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "capture/peer_statistics.h"
#include "capture/row_text.h"
#include "capture/write_result.h"

namespace capture {

enum class PeerColumn {
  kPeer,
  kInDatagrams,
  kInBytes,
  kOutDatagrams,
  kOutBytes,
  kTooLong,
  kFirstSeen,
  kLastSeen,
  kRateNow,
  kMeanRate,
  kMeanGap,
  kGapJitter,
};
inline constexpr int kPeerColumns = 12;

// The CSV's name of a column: "peer", "in_datagrams", ... "gap_jitter_ms".
std::string_view PeerColumnKey(PeerColumn column);

// "peer,in_datagrams,in_bytes,out_datagrams,out_bytes,too_long,first_seen,last_seen,
// rate_now_pps,mean_rate_pps,mean_gap_ms,gap_jitter_ms", without line end.
std::string PeersCsvHeader();

// The text of one figure: counts as whole numbers, times by IsoLocalTime, rates and times in
// milliseconds with three decimals. The rate now is over the second before nowNs.
std::string PeerFigureText(const PeerFigures& figures, PeerColumn column, std::int64_t nowNs,
                           IsoTimeFormatter& times);

// Whether a column's figure is a number (a JSON number, right-aligned in a table).
bool PeerColumnIsNumber(PeerColumn column);

// One peer as a CSV line, in the header's columns, without line end. An address never holds a
// comma or a quote, so no field is quoted.
std::string PeerCsvLine(const PeerFigures& figures, std::int64_t nowNs, IsoTimeFormatter& times);

// The header and a line for each peer, in the order given (indexes into the statistics), every
// line ended by CR LF; written beside the path and renamed over it once whole.
WriteResult SavePeersCsv(const std::string& path, const PeerStatistics& peers,
                         std::span<const std::size_t> order, std::int64_t nowNs);

}  // namespace capture
