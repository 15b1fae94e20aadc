#include "agent/rtt_window.h"

#include <algorithm>
#include <cmath>

namespace agent {

namespace {

constexpr std::size_t kSlots = RttWindow::kSeconds + 1;

}  // namespace

RttWindow::RttWindow(double probesPerSecond) {
  const double wanted = std::ceil(probesPerSecond * (kSeconds + 1)) + 16;
  samples_.resize(wanted >= static_cast<double>(kMaxSamples) ? kMaxSamples
                                                             : static_cast<std::size_t>(wanted));
}

void RttWindow::Advance(linktest::Nanos now) {
  const std::int64_t second = now / linktest::kSecond;
  if (second_ < 0) second_ = second;
  // The slots that fall out of the window take their samples with them, oldest first.
  for (int step = 0; second_ < second && step <= kSeconds; ++step) {
    ++second_;
    std::uint32_t& leaving = perSecond_[static_cast<std::size_t>(second_) % kSlots];
    const std::size_t drop = std::min<std::size_t>(leaving, size_);
    head_ = (head_ + drop) % samples_.size();
    size_ -= drop;
    leaving = 0;
  }
  second_ = std::max(second_, second);
}

void RttWindow::Add(linktest::Nanos roundTrip, linktest::Nanos now) {
  Advance(now);
  std::uint32_t& slot = perSecond_[static_cast<std::size_t>(second_) % kSlots];
  if (size_ == samples_.size()) {
    // Full: the oldest sample goes, and the oldest slot that still counts it forgets it.
    head_ = (head_ + 1) % samples_.size();
    --size_;
    for (std::size_t k = 1; k <= kSlots; ++k) {
      std::uint32_t& oldest =
          perSecond_[static_cast<std::size_t>(second_ + static_cast<std::int64_t>(k)) % kSlots];
      if (oldest > 0) {
        --oldest;
        break;
      }
    }
  }
  samples_[(head_ + size_) % samples_.size()] =
      static_cast<float>(std::max<linktest::Nanos>(roundTrip, 0));
  ++size_;
  ++slot;
}

std::size_t RttWindow::Count(linktest::Nanos now) {
  Advance(now);
  return size_;
}

linktest::Nanos RttWindow::Percentile(double percent, linktest::Nanos now) {
  Advance(now);
  if (size_ == 0) return 0;
  scratch_.resize(size_);
  for (std::size_t i = 0; i < size_; ++i) scratch_[i] = samples_[(head_ + i) % samples_.size()];
  auto rank = static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(size_)));
  rank = std::clamp<std::size_t>(rank, 1, size_);
  std::nth_element(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(rank - 1),
                   scratch_.end());
  const float value = scratch_[rank - 1];
  // The scratch space is for one call: a target keeps only its ring between reports.
  scratch_.clear();
  scratch_.shrink_to_fit();
  return static_cast<linktest::Nanos>(std::llround(value));
}

}  // namespace agent
