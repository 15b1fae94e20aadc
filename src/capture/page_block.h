#pragma once
// A block of memory taken straight from the system's pages and given back to it whole: the log's
// rows and bytes live in such blocks, so a log that shrinks or lets its oldest rows go returns
// the memory at once, whatever the allocator would have kept, and the pages of a block that is
// never filled are never resident.

#include <cstddef>

namespace capture {

class PageBlock {
 public:
  PageBlock() = default;
  // Throws std::bad_alloc when the system has no room.
  explicit PageBlock(std::size_t bytes);
  ~PageBlock();
  PageBlock(PageBlock&& other) noexcept;
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void Release();
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace capture
