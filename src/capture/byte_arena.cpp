/*
 * Stores pieces in a sliding run of chunks: a position divided by kChunkBytes gives the chunk
 * number, the remainder the place inside it. Append extends the run at the back and ReleaseBefore
 * trims it at the front.
 */
#include "capture/byte_arena.h"

#include <cstring>

namespace capture {

std::uint64_t ByteArena::Append(std::string_view bytes) {
  const std::uint64_t offset = end_ % kChunkBytes;
  // A piece that would cross the boundary starts the next chunk: 10 bytes at offset 1048570 move
  // end_ up 6, to 1048576.
  if (offset + bytes.size() > kChunkBytes) end_ += kChunkBytes - offset;
  const std::uint64_t chunk = end_ / kChunkBytes;
  // Restarting at the current chunk keeps the loop from refilling numbers already released.
  if (chunks_.empty()) firstChunk_ = chunk;
  while (firstChunk_ + chunks_.size() <= chunk) {
    // The chunk stays untouched (not resident) beyond what is written into it.
    chunks_.push_back(spare_ ? std::move(spare_) : PageBlock(kChunkBytes));
  }
  const std::uint64_t position = end_;
  if (!bytes.empty()) {
    std::memcpy(chunks_[chunk - firstChunk_].Data() + position % kChunkBytes, bytes.data(),
                bytes.size());
  }
  end_ += bytes.size();
  return position;
}

std::string_view ByteArena::View(std::uint64_t position, std::size_t size) const {
  if (size == 0) return {};
  const std::uint64_t chunk = position / kChunkBytes;
  return {chunks_[chunk - firstChunk_].Data() + position % kChunkBytes, size};
}

void ByteArena::ReleaseBefore(std::uint64_t position) {
  const std::uint64_t chunk = position / kChunkBytes;
  while (!chunks_.empty() && firstChunk_ < chunk) {
    if (!spare_) spare_ = std::move(chunks_.front());
    chunks_.pop_front();
    ++firstChunk_;
  }
}

void ByteArena::Clear() {
  chunks_.clear();
  spare_ = PageBlock();
  // end_ is not reset, so later positions carry on from the earlier ones.
  firstChunk_ = end_ / kChunkBytes + 1;
}

std::size_t ByteArena::HeldBytes() const {
  return (chunks_.size() + (spare_ ? 1 : 0)) * kChunkBytes;
}

}  // namespace capture
