#include "capture/peer_table.h"

#include <algorithm>

namespace capture {

static_assert(sizeof(udp::NetAddress) <= 24, "the table's size per address assumes it");

std::uint64_t CountedAddressBytes(const udp::NetAddress& address) {
  return address.Text().size() + 32;
}

std::size_t PeerTable::SlotOf(const udp::NetAddress& address) const {
  const std::uint64_t hash = NetAddressHash{}(address);
  const auto spread = static_cast<std::uint32_t>(hash ^ (hash >> 32));
  // Any table size, not only powers of two: the table grows by half, so it stays near its load.
  return static_cast<std::size_t>((std::uint64_t{spread} * slots_.size()) >> 32);
}

void PeerTable::Grow() {
  const std::size_t size = std::max<std::size_t>(64, slots_.size() + slots_.size() / 2);
  slots_.assign(size, kEmpty);
  for (Index index = 0; index < addresses_.size(); ++index) {
    std::size_t slot = SlotOf(addresses_[index]);
    while (slots_[slot] != kEmpty) slot = slot + 1 == slots_.size() ? 0 : slot + 1;
    slots_[slot] = index;
  }
}

PeerTable::Index PeerTable::Intern(const udp::NetAddress& address) {
  for (const Index index : recent_) {
    if (index < addresses_.size() && addresses_[index] == address) return index;
  }
  if (4 * (addresses_.size() + 1) > 3 * slots_.size()) Grow();
  std::size_t slot = SlotOf(address);
  while (slots_[slot] != kEmpty && !(addresses_[slots_[slot]] == address)) {
    slot = slot + 1 == slots_.size() ? 0 : slot + 1;
  }
  if (slots_[slot] == kEmpty) {
    slots_[slot] = static_cast<Index>(addresses_.size());
    addresses_.push_back(address);
    countedBytes_ += CountedAddressBytes(address);
  }
  const Index found = slots_[slot];
  recent_[1] = recent_[0];
  recent_[0] = found;
  return found;
}

void PeerTable::Clear() {
  addresses_.clear();
  addresses_.shrink_to_fit();
  slots_.clear();
  slots_.shrink_to_fit();
  recent_ = {};
  countedBytes_ = 0;
}

}  // namespace capture
