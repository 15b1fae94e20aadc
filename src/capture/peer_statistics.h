#pragma once
// Figures per peer over every row logged, kept as rows come (a RowWatcher of the log), so they
// cover datagrams the ring has let go: datagrams and bytes each way, those dropped as too long,
// when the peer was first and last seen, its rate over the last second and on average, and the
// gaps between its arrivals with their jitter.
//
// Counting, per peer (an address with its port):
// - in: every datagram that arrived from it, a too-long one included with its real length (it
//   also counts in tooLong); out: every send to it that went out. A failed send never reached
//   the wire and counts for nothing here (the log shows it).
// - the rates count datagrams both ways; the mean rate is over the time from the first to the
//   last seen, (datagrams - 1) / span, so a steady stream of 1 ms gaps reads 1,000 a second.
// - gaps are between consecutive arrivals; their jitter follows RFC 3550's estimator applied to
//   the gaps: J += (|g(i) - g(i-1)| - J) / 16. A row older than the newest arrival gives a gap
//   of 0: rows may come a little out of order from two readers.
//
// Bounded: at most kMostPeersTracked peers have rows of their own; the datagrams of any further
// peer are counted together in one row, `other peers`, so a flood from forged addresses costs
// no more memory than that many peers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "capture/address_conversion.h"
#include "capture/datagram.h"
#include "capture/row_watcher.h"
#include "udp/net_address.h"

namespace capture {

inline constexpr std::size_t kMostPeersTracked = 100'000;

// Datagrams of one peer over the last second, in tenths of a second: 48 bytes, so that the
// table's bound in memory stays small.
class PeerRate {
 public:
  void Record(std::int64_t timeNs);
  // Datagrams a second over the second before nowNs (the tenth nowNs is in counted from its
  // start, as RateMeter does).
  double At(std::int64_t nowNs) const;

 private:
  static constexpr std::int64_t kBucketNs = 100'000'000;
  static constexpr int kBuckets = 10;
  std::int64_t newest_ = INT64_MIN;  // the tenth of the newest datagram
  std::uint32_t counts_[kBuckets] = {};
};

struct PeerFigures {
  udp::NetAddress peer;
  bool others = false;  // the row of every peer past the bound
  std::uint64_t inDatagrams = 0;
  std::uint64_t inBytes = 0;
  std::uint64_t outDatagrams = 0;
  std::uint64_t outBytes = 0;
  std::uint64_t tooLong = 0;
  std::int64_t firstSeenNs = 0;
  std::int64_t lastSeenNs = 0;
  // Arrivals: the newest, the last gap, how many gaps and the estimator's state.
  std::int64_t lastArrivalNs = 0;
  std::int64_t lastGapNs = 0;
  std::uint64_t gaps = 0;
  std::int64_t gapSumNs = 0;
  double jitterNs = 0;
  PeerRate rate;

  std::uint64_t Datagrams() const { return inDatagrams + outDatagrams; }
  // Datagrams a second from the first to the last seen; 0 for fewer than two or no span.
  double MeanRate() const;
  // Nothing before the second arrival.
  std::optional<double> MeanGapMs() const;
  std::optional<double> GapJitterMs() const;
};

// A hash of a peer for the table's index: its bytes, port and zone mixed a word at a time,
// several times quicker than NetAddressHash's byte-at-a-time FNV on the path of every datagram.
struct PeerKeyHash {
  std::size_t operator()(const udp::NetAddress& address) const;
};

class PeerStatistics : public RowWatcher {
 public:
  explicit PeerStatistics(std::size_t mostPeers = kMostPeersTracked);

  void RowLogged(const NewDatagram& row) override;
  void LogCleared() override { Clear(); }
  void Clear();

  // The rows: every peer tracked in the order first seen, then `other peers` once a peer
  // past the bound has come. Indexes stay until Clear.
  std::size_t Size() const { return peers_.size(); }
  const PeerFigures& At(std::size_t index) const { return peers_[index]; }
  // The row of a peer; nothing when it was not seen or is counted with the others.
  std::optional<std::size_t> Find(const udp::NetAddress& peer) const;
  // Peers that had to be counted together, past the bound (their count, not their datagrams).
  bool Overflowed() const { return others_.has_value(); }
  // The newest time of all rows: "now" for a capture read from a file.
  std::int64_t NewestNs() const { return newestNs_; }
  // Grows every time a row is counted: a view redraws only when it changed.
  std::uint64_t Changes() const { return changes_; }

 private:
  PeerFigures& RowOf(const udp::NetAddress& peer);

  std::size_t mostPeers_;
  std::vector<PeerFigures> peers_;
  std::unordered_map<udp::NetAddress, std::size_t, PeerKeyHash> indexes_;
  std::optional<std::size_t> others_;
  // The peer counted last: a flood from one peer costs a comparison, not a lookup.
  std::optional<std::size_t> recent_;
  std::int64_t newestNs_ = 0;
  std::uint64_t changes_ = 0;
};

// The figures' name of the row: "10.0.0.1:5000", "[::1]:5000", or "other peers".
std::string PeerName(const PeerFigures& figures);

}  // namespace capture
