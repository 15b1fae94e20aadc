/*
 * Keeps running figures for each peer from the rows as they are logged, without going back to the
 * log. RowLogged picks the peer's row through RowOf, then updates its counts, gaps, jitter, first
 * and last times and its PeerRate. Peers beyond the bound share a single row. PeerRate is a ring
 * of bucket counts: Record clears the slots that time has passed over, and At sums those still
 * inside the window.
 */
#include "capture/peer_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace capture {
namespace {

std::int64_t TenthOf(std::int64_t timeNs, std::int64_t bucketNs) {
  // Rounds down for negative times as well, so that every bucket has the same width. With buckets
  // of 100 ns, -1 and -100 give -1 and -101 gives -2; plain division would put -1 in bucket 0
  // beside 0 to 99.
  return timeNs >= 0 ? timeNs / bucketNs : -1 - (-1 - timeNs) / bucketNs;
}

std::size_t SlotOf(std::int64_t tenth, int buckets) {
  const std::int64_t slot = tenth % buckets;
  // The remainder of a negative tenth is negative: with ten buckets, -1 becomes slot 9.
  return static_cast<std::size_t>(slot < 0 ? slot + buckets : slot);
}

constexpr const char* kOtherPeers = "other peers";

}  // namespace

std::size_t PeerKeyHash::operator()(const udp::NetAddress& address) const {
  const RawAddress raw = ToRaw(address);
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, raw.bytes.data(), 8);
  std::memcpy(&high, raw.bytes.data() + 8, 8);
  // splitmix64's finaliser over the words, the port, the zone and the family.
  auto mix = [](std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
  };
  const std::uint64_t tail = static_cast<std::uint64_t>(raw.port) |
                             static_cast<std::uint64_t>(raw.scopeId) << 16 |
                             static_cast<std::uint64_t>(raw.ipv6) << 48;
  // The calls are nested so that each word's place counts: swapping low and high gives another
  // hash.
  return static_cast<std::size_t>(mix(low ^ mix(high ^ mix(tail))));
}

// --- PeerRate ----------------------------------------------------------------------------------

void PeerRate::Record(std::int64_t timeNs) {
  const std::int64_t tenth = TenthOf(timeNs, kBucketNs);
  // INT64_MIN marks a ring with nothing recorded and is tested first, as subtracting it could
  // overflow. After a gap of a full ring no count is still valid, so all are cleared.
  if (newest_ == INT64_MIN || tenth - newest_ >= kBuckets) {
    std::fill(std::begin(counts_), std::end(counts_), 0u);
    newest_ = tenth;
  } else if (tenth > newest_) {
    // The tenths in between had nothing: their slots start afresh.
    for (std::int64_t t = newest_ + 1; t <= tenth; ++t) counts_[SlotOf(t, kBuckets)] = 0;
    newest_ = tenth;
  } else if (newest_ - tenth >= kBuckets) {
    return;  // older than the second kept
  }
  ++counts_[SlotOf(tenth, kBuckets)];
}

double PeerRate::At(std::int64_t nowNs) const {
  if (newest_ == INT64_MIN) return 0;
  const std::int64_t now = TenthOf(nowNs, kBucketNs);
  std::uint64_t datagrams = 0;
  // Bounded by both now and newest_: slots older than the ring have been reused, and those after
  // newest_ still hold old counts. When now is a full ring past newest_ the loop does not run and
  // the rate is 0.
  for (std::int64_t t = std::max(now - kBuckets + 1, newest_ - kBuckets + 1);
       t <= std::min(now, newest_); ++t) {
    datagrams += counts_[SlotOf(t, kBuckets)];
  }
  // The current bucket counts only for the part that has passed: with ten buckets of 100 ms and
  // now 50 ms into the last, 19 datagrams over 0.95 s give 20 a second.
  const double windowSeconds =
      static_cast<double>((kBuckets - 1) * kBucketNs + (nowNs - now * kBucketNs)) / 1e9;
  return static_cast<double>(datagrams) / windowSeconds;
}

// --- PeerFigures -------------------------------------------------------------------------------

double PeerFigures::MeanRate() const {
  const std::uint64_t datagrams = Datagrams();
  const std::int64_t span = lastSeenNs - firstSeenNs;
  if (datagrams < 2 || span <= 0) return 0;
  // n datagrams span n - 1 intervals: 11 over 2 s are 5 a second.
  return static_cast<double>(datagrams - 1) / (static_cast<double>(span) / 1e9);
}

std::optional<double> PeerFigures::MeanGapMs() const {
  if (gaps == 0) return std::nullopt;
  return static_cast<double>(gapSumNs) / static_cast<double>(gaps) / 1e6;
}

std::optional<double> PeerFigures::GapJitterMs() const {
  if (gaps == 0) return std::nullopt;
  return jitterNs / 1e6;
}

std::string PeerName(const PeerFigures& figures) {
  return figures.others ? std::string(kOtherPeers) : figures.peer.Text();
}

// --- PeerStatistics ----------------------------------------------------------------------------

PeerStatistics::PeerStatistics(std::size_t mostPeers) : mostPeers_(mostPeers) {}

void PeerStatistics::Clear() {
  peers_.clear();
  indexes_.clear();
  others_.reset();
  recent_.reset();
  newestNs_ = 0;
  // Raised, not reset, so that clearing shows as a change too.
  ++changes_;
}

std::optional<std::size_t> PeerStatistics::Find(const udp::NetAddress& peer) const {
  const auto found = indexes_.find(peer);
  if (found == indexes_.end()) return std::nullopt;
  return found->second;
}

PeerFigures& PeerStatistics::RowOf(const udp::NetAddress& peer) {
  // Runs of rows from one peer skip the hash lookup.
  if (recent_ && peers_[*recent_].peer == peer && !peers_[*recent_].others) {
    return peers_[*recent_];
  }
  if (const auto found = indexes_.find(peer); found != indexes_.end()) {
    recent_ = found->second;
    return peers_[found->second];
  }
  if (indexes_.size() < mostPeers_) {
    // Before the bound is reached there is no row of the others yet: a new peer goes last.
    const std::size_t index = peers_.size();
    peers_.emplace_back().peer = peer;
    indexes_.emplace(peer, index);
    recent_ = index;
    return peers_[index];
  }
  // With mostPeers_ at 2, the third distinct peer creates this row at index 2, and later unlisted
  // peers join it. It is not entered in indexes_, so Find does not return it.
  if (!others_) {
    others_ = peers_.size();
    peers_.emplace_back();
    peers_.back().others = true;
  }
  recent_.reset();
  return peers_[*others_];
}

void PeerStatistics::RowLogged(const NewDatagram& row) {
  // Tested before RowOf, so a failed send does not take up a place among the peers.
  const bool in = row.direction == Direction::kIn;
  // A send that failed never went out: the log shows it, the figures of the wire do not.
  if (!in && row.status == RowStatus::kFailed) return;
  PeerFigures& figures = RowOf(row.peer);
  // Read before the counts below rise.
  const bool first = figures.Datagrams() == 0;
  if (in) {
    ++figures.inDatagrams;
    figures.inBytes += row.length;
    if (row.status == RowStatus::kTooLong) ++figures.tooLong;
    if (figures.inDatagrams > 1) {
      // A row stamped earlier than the last arrival counts as a gap of 0, and lastArrivalNs does
      // not move back: arrivals at 100, 90 and 120 give gaps of 0 and 20.
      const std::int64_t gap = std::max<std::int64_t>(row.timeNs - figures.lastArrivalNs, 0);
      if (figures.gaps > 0) {
        const double change = static_cast<double>(std::llabs(gap - figures.lastGapNs));
        // Moves a sixteenth of the way to the newest change: from 0, gaps of 10 ms and then 26 ms
        // differ by 16 ms and give 1 ms. The first gap has none before it to differ from.
        figures.jitterNs += (change - figures.jitterNs) / 16.0;
      }
      ++figures.gaps;
      figures.gapSumNs += gap;
      figures.lastGapNs = gap;
      figures.lastArrivalNs = std::max(figures.lastArrivalNs, row.timeNs);
    } else {
      figures.lastArrivalNs = row.timeNs;
    }
  } else {
    ++figures.outDatagrams;
    figures.outBytes += row.length;
  }
  if (first) {
    // Set outright, as min and max against the initial values could keep a time no row had.
    figures.firstSeenNs = figures.lastSeenNs = row.timeNs;
  } else {
    figures.firstSeenNs = std::min(figures.firstSeenNs, row.timeNs);
    figures.lastSeenNs = std::max(figures.lastSeenNs, row.timeNs);
  }
  figures.rate.Record(row.timeNs);
  newestNs_ = std::max(newestNs_, row.timeNs);
  ++changes_;
}

}  // namespace capture
