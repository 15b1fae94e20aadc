#pragma once
// The traffic log: the last N datagrams in and out, in the order they were added. A ring of
// compact rows (40 bytes each), their bytes end to end in one arena and their addresses once each
// in a peer table, so a million rows cost their payload and little more. The oldest row leaves
// when a new one comes to a full ring.
//
// Rows are named by sequence: the count of rows added before them since the log was made. The
// rows kept are always the sequences [FirstSequence(), EndSequence()); a sequence stays the same
// row for as long as it is kept, so a view can hold on to it across appends.
//
// Not thread-safe: one thread (the GUI's) owns the log; the capture reader hands its batches over
// through CaptureReader::Drain on that thread.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture/byte_arena.h"
#include "capture/datagram.h"
#include "capture/peer_table.h"
#include "capture/rate_meter.h"
#include "capture/row_watcher.h"

namespace capture {

inline constexpr std::size_t kDefaultRowsKept = 100'000;
inline constexpr std::size_t kFewestRowsKept = 1'000;
inline constexpr std::size_t kMostRowsKept = 10'000'000;

struct LogCounts {
  std::uint64_t kept = 0;
  std::uint64_t droppedFromRing = 0;  // rows that left the ring for newer ones
  std::uint64_t seen = 0;             // every row added: kept + dropped from the ring
};

class DatagramLog {
 public:
  // rowsKept is brought within kFewestRowsKept..kMostRowsKept.
  explicit DatagramLog(std::size_t rowsKept = kDefaultRowsKept);
  DatagramLog(const DatagramLog&) = delete;
  DatagramLog& operator=(const DatagramLog&) = delete;

  // Adds a row and returns its sequence. Bytes beyond kLargestReceived are not kept (the length
  // stays the one given).
  std::uint64_t Append(const NewDatagram& datagram);

  // Counts datagrams that were seen but never became rows (a reader's backlog larger than the
  // whole ring): every row kept so far leaves as if pushed out, and the next row's sequence comes
  // after them.
  void SkipUnkept(std::uint64_t datagrams);

  // The row of a kept sequence (FirstSequence() <= sequence < EndSequence()).
  LoggedDatagram Row(std::uint64_t sequence) const;

  std::uint64_t FirstSequence() const { return end_ - kept_; }
  std::uint64_t EndSequence() const { return end_; }
  std::size_t Kept() const { return kept_; }
  bool Empty() const { return kept_ == 0; }
  LogCounts Counts() const;

  std::size_t RowsKept() const { return capacity_; }
  // Changes how many rows the ring keeps (brought within range); the newest rows stay, the
  // oldest leave the ring when it shrinks.
  void SetRowsKept(std::size_t rowsKept);

  // Empties the log: no rows, counts and rate back to 0, the peer table emptied. Sequences go
  // on from where they were, so one held from before names no row.
  void Clear();

  // Datagrams and bytes (real lengths) per second added over the second before nowNs, by the
  // rows' own times.
  Rate RateAt(std::int64_t nowNs) const { return rate_.At(nowNs); }

  const PeerTable& Peers() const { return peers_; }

  // Hears of every row as it is added, and of Clear; null for none. Not owned.
  void SetWatcher(RowWatcher* watcher) { watcher_ = watcher; }

 private:
  struct Slot {
    std::int64_t timeNs;
    std::uint64_t position;  // of the first byte kept, in the arena
    std::uint32_t length;
    PeerTable::Index peer;
    PeerTable::Index local;
    std::uint16_t keptBytes;
    std::uint16_t code;
    Direction direction;
    RowStatus status;
  };
  static_assert(sizeof(Slot) == 40);

  Slot& SlotOf(std::uint64_t sequence) const { return slots_[sequence % capacity_]; }
  void DropOldest();
  void CompactPeers();

  std::size_t capacity_;
  // Allocated without being touched: the pages of a ring that never fills are never resident.
  std::unique_ptr<Slot[]> slots_;
  std::uint64_t end_ = 0;
  std::size_t kept_ = 0;
  std::uint64_t dropped_ = 0;
  ByteArena arena_;
  PeerTable peers_;
  // The peer table is rebuilt from the rows kept once it holds more than this many addresses,
  // so a flood from ever new ports cannot grow it beyond a few times what the rows use.
  std::size_t compactPeersAt_ = kFewestPeersCompacted;
  static constexpr std::size_t kFewestPeersCompacted = 4096;
  RateMeter rate_;
  RowWatcher* watcher_ = nullptr;
};

}  // namespace capture
