#pragma once
// The running count of datagrams shown.

#include <cstdint>
#include <limits>

namespace session {

// The count after one more datagram. It stays at the largest 32-bit value once it reaches it: a
// count that wrapped to a negative number would tell the operator something false.
constexpr std::int32_t NextRxCount(std::int32_t count) {
  return count == std::numeric_limits<std::int32_t>::max() ? count : count + 1;
}

// The count after `more` datagrams (capture all takes many in one tick), stopping likewise.
constexpr std::int32_t AddedRxCount(std::int32_t count, std::uint64_t more) {
  constexpr auto kLargest = std::numeric_limits<std::int32_t>::max();
  const auto room = static_cast<std::uint64_t>(kLargest - count);
  return more >= room ? kLargest : count + static_cast<std::int32_t>(more);
}

}  // namespace session
