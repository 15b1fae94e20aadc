#include "packets/pacer.h"

#include <algorithm>
#include <cmath>

namespace packets {

Pacer::Pacer(double rate, std::int64_t startNs, SendLimit limit)
    : rate_(rate), startNs_(startNs), limit_(limit) {}

std::int64_t Pacer::DueNs(std::uint64_t index) const {
  // In long double: at 500,000/s a day's datagrams still land on their nanosecond.
  return startNs_ + static_cast<std::int64_t>(std::floor(static_cast<long double>(index) * 1e9L /
                                                         static_cast<long double>(rate_)));
}

std::uint64_t Pacer::Due(std::int64_t nowNs, std::uint64_t most) const {
  if (Finished() || nowNs < NextDueNs()) return 0;
  const long double elapsed = static_cast<long double>(nowNs - startNs_);
  auto dueTotal = static_cast<std::uint64_t>(std::floor(elapsed * rate_ / 1e9L)) + 1;
  // Rounding may put the last one a nanosecond either way; the due times decide.
  while (dueTotal > sent_ && DueNs(dueTotal - 1) > nowNs) --dueTotal;
  std::uint64_t due = dueTotal > sent_ ? dueTotal - sent_ : 1;
  if (limit_.count) due = std::min(due, *limit_.count - sent_);
  if (limit_.durationNs) {
    // Only those whose due time lies within the duration.
    const long double inside = static_cast<long double>(*limit_.durationNs) * rate_ / 1e9L;
    auto within = static_cast<std::uint64_t>(std::ceil(inside));
    while (within > 0 && DueNs(within - 1) - startNs_ >= *limit_.durationNs) --within;
    due = std::min(due, within > sent_ ? within - sent_ : 0);
  }
  return std::min(due, most);
}

std::int64_t Pacer::GatherUntilNs(std::uint64_t count) const {
  std::uint64_t last = sent_ + (count > 0 ? count - 1 : 0);
  if (limit_.count && *limit_.count > sent_) last = std::min(last, *limit_.count - 1);
  std::int64_t at = DueNs(last);
  // The datagrams due before the duration's end go at its last nanosecond at the latest.
  if (limit_.durationNs) {
    at = std::min(at, std::max(NextDueNs(), startNs_ + *limit_.durationNs - 1));
  }
  return at;
}

bool Pacer::Finished() const {
  if (limit_.count && sent_ >= *limit_.count) return true;
  if (limit_.durationNs && NextDueNs() - startNs_ >= *limit_.durationNs) return true;
  return false;
}

}  // namespace packets
