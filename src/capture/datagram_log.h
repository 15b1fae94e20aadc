#pragma once
// The traffic log: the last datagrams in and out, in the order they were added, at most RowsKept
// rows and at most MemoryKept megabytes. Compact rows (28 bytes each) in blocks, their bytes end
// to end in one arena and their addresses once each in a peer table, so a million rows cost their
// payload and little more; rows, bytes and addresses live in blocks of the system's pages, which
// go back to it as the rows leave. The oldest row leaves when a new one would pass either bound.
//
// The memory bound counts what a user can reckon with, not what the allocator happens to hold:
// the payload bytes kept, 40 bytes a row, and for each distinct address its text and 32 bytes
// (MemoryCounted); what is really resident stays below that.
//
// Rows are named by sequence: the count of rows added before them since the log was made. The
// rows kept are always the sequences [FirstSequence(), EndSequence()); a sequence stays the same
// row for as long as it is kept, so a view can hold on to it across appends.
//
// Not thread-safe: one thread (the GUI's) owns the log; the capture reader hands its batches over
// through CaptureReader::Drain on that thread.

#include <cstddef>
#include <cstdint>
#include <deque>

#include "capture/byte_arena.h"
#include "capture/datagram.h"
#include "capture/page_block.h"
#include "capture/peer_table.h"
#include "capture/rate_meter.h"
#include "capture/row_watcher.h"

namespace capture {

inline constexpr std::size_t kDefaultRowsKept = 100'000;
inline constexpr std::size_t kFewestRowsKept = 1'000;
inline constexpr std::size_t kMostRowsKept = 10'000'000;

// Megabytes of 1,048,576 bytes.
inline constexpr std::size_t kDefaultMemoryKeptMb = 512;
inline constexpr std::size_t kFewestMemoryKeptMb = 16;
inline constexpr std::size_t kMostMemoryKeptMb = 65536;
inline constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
// What a row counts for in the memory bound beside its payload.
inline constexpr std::uint64_t kCountedRowBytes = 40;

struct LogCounts {
  std::uint64_t kept = 0;
  std::uint64_t droppedFromRing = 0;  // rows that left the ring for newer ones: aged out
  std::uint64_t seen = 0;             // every row added: kept + dropped from the ring
  // Datagrams read that never became rows, as the reader's hand-over was full (CountDroppedByLog).
  std::uint64_t droppedByLog = 0;
  // Datagrams the system dropped before they could be read (NoteSystemDrops).
  std::uint64_t droppedBySystem = 0;
};

// The memory a log counts for (see DatagramLog): payload bytes, rows, and the addresses' share.
constexpr std::uint64_t MemoryCounted(std::uint64_t payloadBytes, std::uint64_t rows,
                                      std::uint64_t addressBytes) {
  return payloadBytes + kCountedRowBytes * rows + addressBytes;
}

class DatagramLog {
 public:
  // rowsKept is brought within kFewestRowsKept..kMostRowsKept, memoryKeptMb within
  // kFewestMemoryKeptMb..kMostMemoryKeptMb.
  explicit DatagramLog(std::size_t rowsKept = kDefaultRowsKept,
                       std::size_t memoryKeptMb = kDefaultMemoryKeptMb);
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
  // oldest leave the ring when it shrinks, and their memory goes back to the system.
  void SetRowsKept(std::size_t rowsKept);

  std::size_t MemoryKeptMb() const { return memoryKeptMb_; }
  // Changes the memory bound (brought within range), as SetRowsKept the row bound.
  void SetMemoryKept(std::size_t megabytes);
  // What the rows kept count for now (MemoryCounted).
  std::uint64_t MemoryUsed() const;
  // True while the memory bound is the one that binds: rows have left for it since the last
  // time the row bound did, the log was cleared or a bound changed, and fewer than RowsKept stay.
  bool MemoryFull() const { return memoryFull_ && kept_ < capacity_; }

  // Datagrams read that could not be handed on to the log (the reader's hand-over was full).
  void CountDroppedByLog(std::uint64_t datagrams) { droppedByLog_ += datagrams; }
  // The socket's count of datagrams the system dropped (SO_MEMINFO), as read now: what it grew
  // by since the last note is added. A count that went down belongs to a new socket.
  void NoteSystemDrops(std::uint64_t socketTotal);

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
  // Packed to four bytes: 28 bytes a row, not 32.
#pragma pack(push, 4)
  struct Slot {
    std::int64_t timeNs;
    // Of the first byte kept, in the arena, from the position of its block's first row: a block's
    // rows span at most two of the longest kept datagrams each (ByteArena skips to a new chunk
    // for a datagram that does not fit), well within 32 bits.
    std::uint32_t offset;
    std::uint32_t length;
    PeerTable::Index peer;
    PeerTable::Index local;
    // The bytes kept (at most kLargestReceived, 12 bits), the direction (bit 12), the status
    // (bits 13 and 14) and, for a row received whole, whether its TOS byte is known (bit 15).
    std::uint16_t keptAndKind;
    std::uint16_t code;  // a received whole row's TTL and TOS instead (see datagram_log.cpp)
  };
#pragma pack(pop)
  static_assert(sizeof(Slot) == 28);
  static_assert(kLargestReceived < (1u << 12));
  // 896 KiB of rows a block.
  static constexpr std::size_t kSlotsPerBlock = 32768;
  static_assert(std::uint64_t{kSlotsPerBlock} * 2 * kLargestReceived < (std::uint64_t{1} << 32));

  Slot& SlotOf(std::uint64_t sequence) const {
    return reinterpret_cast<Slot*>(
        blocks_[sequence / kSlotsPerBlock - firstBlock_].Data())[sequence % kSlotsPerBlock];
  }
  // The arena position of a kept row's first byte.
  std::uint64_t PositionOf(std::uint64_t sequence) const {
    return bases_[sequence / kSlotsPerBlock - firstBlock_] + SlotOf(sequence).offset;
  }
  Slot& NewSlot(std::uint64_t position);
  void DropOldest();
  void DropAll();
  void CompactPeers();
  void KeepWithinMemory();
  std::uint64_t MemoryLimit() const { return memoryKeptMb_ * kMegabyte; }

  std::size_t capacity_;
  std::size_t memoryKeptMb_;
  // Blocks of rows from the oldest kept on; the pages of a block not yet filled are not resident.
  std::deque<PageBlock> blocks_;
  std::deque<std::uint64_t> bases_;  // the arena position of each block's first row
  PageBlock spareBlock_;
  std::uint64_t firstBlock_ = 0;  // the block number of blocks_.front()
  std::uint64_t end_ = 0;
  std::size_t kept_ = 0;
  std::uint64_t dropped_ = 0;
  std::uint64_t payloadBytes_ = 0;  // kept, of the rows kept
  bool memoryFull_ = false;
  std::uint64_t droppedByLog_ = 0;
  std::uint64_t droppedBySystem_ = 0;
  std::uint64_t lastSystemTotal_ = 0;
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
