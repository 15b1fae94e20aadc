#pragma once
// The round trips of the last minute, for the median and 99th percentile a run without end
// prints: the cumulative figures of such a run would stop moving after a day. Samples live in a
// ring sized for the rate, in one-second slots that leave the window whole; at rates above
// kMaxSamples a minute the ring holds the newest kMaxSamples, so memory stays bounded in bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "linktest/clock.h"

namespace agent {

class RttWindow {
 public:
  static constexpr int kSeconds = 60;
  static constexpr std::size_t kMaxSamples = 65536;

  // Room for a minute at probesPerSecond (and a little over), at most kMaxSamples.
  explicit RttWindow(double probesPerSecond);

  // A round trip measured at `now` (the monotonic clock); times only move forward.
  void Add(linktest::Nanos roundTrip, linktest::Nanos now);
  // The samples of the last kSeconds whole seconds before now (and of the current one).
  std::size_t Count(linktest::Nanos now);
  // Nearest-rank percentile of the window, exact; 0 when it is empty.
  linktest::Nanos Percentile(double percent, linktest::Nanos now);

  std::size_t MemoryBytes() const { return samples_.capacity() * sizeof(float) + sizeof(*this); }

 private:
  void Advance(linktest::Nanos now);

  std::vector<float> samples_;  // round trips in ns, a ring; float keeps 7 digits of each
  std::size_t head_ = 0;        // the oldest sample
  std::size_t size_ = 0;
  std::array<std::uint32_t, kSeconds + 1> perSecond_{};  // samples added in each second, a ring
  std::int64_t second_ = -1;                             // the second of the newest slot
  std::vector<float> scratch_;
};

}  // namespace agent
