#pragma once
// The bytes of the log's rows, end to end in fixed chunks: appending is a copy, and the oldest
// bytes are let go a chunk at a time as the rows that hold them leave the ring. Nothing is kept
// per datagram; a position names a datagram's first byte for as long as it stays.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "capture/page_block.h"

namespace capture {

class ByteArena {
 public:
  // A datagram never spans two chunks, so at most its length minus one byte of a chunk is left
  // unused: 0.2% of 1 MiB for the longest kept datagram.
  static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
  static constexpr std::size_t kLargestPiece = 65536;

  // Copies the bytes (at most kLargestPiece) and returns the position of the first.
  std::uint64_t Append(std::string_view bytes);

  // The bytes appended at position, which must not have been released.
  std::string_view View(std::uint64_t position, std::size_t size) const;

  // Lets go of every chunk wholly before position (back to the system); keeps one spare.
  void ReleaseBefore(std::uint64_t position);

  // Lets go of everything.
  void Clear();

  // Bytes held in chunks, spare included.
  std::size_t HeldBytes() const;

 private:
  std::deque<PageBlock> chunks_;
  PageBlock spare_;
  std::uint64_t firstChunk_ = 0;  // the chunk number of chunks_.front()
  std::uint64_t end_ = 0;         // the position after the last byte appended
};

}  // namespace capture
