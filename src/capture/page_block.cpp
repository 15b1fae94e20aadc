/*
 * Holds one private anonymous mapping per object: the constructor maps it, a move hands it over
 * and leaves the source empty, and Release, shared by the destructor and move assignment, unmaps
 * it.
 */
#include "capture/page_block.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace capture {

PageBlock::PageBlock(std::size_t bytes) : size_(bytes) {
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not null, so a null test would miss it.
  if (data == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(data);
}

PageBlock::~PageBlock() { Release(); }

PageBlock::PageBlock(PageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void PageBlock::Release() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace capture
