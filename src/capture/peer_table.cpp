#include "capture/peer_table.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace capture {

static_assert(sizeof(udp::NetAddress) <= 24, "the table's size per address assumes it");
static_assert(std::is_trivially_copyable_v<udp::NetAddress>);

std::uint64_t CountedAddressBytes(const udp::NetAddress& address) {
  return address.Text().size() + 32;
}

std::size_t PeerTable::SlotOf(const udp::NetAddress& address) const {
  const std::uint64_t hash = NetAddressHash{}(address);
  const auto spread = static_cast<std::uint32_t>(hash ^ (hash >> 32));
  // Any table size, not only powers of two: the table grows by half, so it stays near its load.
  return static_cast<std::size_t>((std::uint64_t{spread} * slotCount_) >> 32);
}

void PeerTable::Grow(std::size_t slots) {
  slots_ = PageBlock(slots * sizeof(Index));
  slotCount_ = slots;
  Index* table = Slots();
  for (Index index = 0; index < size_; ++index) {
    std::size_t slot = SlotOf(Addresses()[index]);
    while (table[slot] != 0) slot = slot + 1 == slotCount_ ? 0 : slot + 1;
    table[slot] = index + 1;
  }
}

void PeerTable::Room(std::size_t addresses) {
  if (addresses <= room_) return;
  // Pages beyond the addresses written are never touched, so doubling costs no memory.
  const std::size_t room = std::max<std::size_t>({addresses, 2 * room_, 1024});
  PageBlock bigger(room * sizeof(udp::NetAddress));
  if (size_ > 0) std::memcpy(bigger.Data(), addresses_.Data(), size_ * sizeof(udp::NetAddress));
  addresses_ = std::move(bigger);
  room_ = room;
}

PeerTable::Index PeerTable::Intern(const udp::NetAddress& address) {
  for (const Index index : recent_) {
    if (index < size_ && Addresses()[index] == address) return index;
  }
  if (5 * (size_ + 1) > 4 * slotCount_) {
    Grow(std::max<std::size_t>(64, slotCount_ + slotCount_ / 2));
  }
  Index* table = Slots();
  std::size_t slot = SlotOf(address);
  while (table[slot] != 0 && !(Addresses()[table[slot] - 1] == address)) {
    slot = slot + 1 == slotCount_ ? 0 : slot + 1;
  }
  if (table[slot] == 0) {
    Room(size_ + 1);
    new (Addresses() + size_) udp::NetAddress(address);
    table[slot] = static_cast<Index>(++size_);
    countedBytes_ += CountedAddressBytes(address);
  }
  const Index found = table[slot] - 1;
  recent_[1] = recent_[0];
  recent_[0] = found;
  return found;
}

void PeerTable::Reserve(std::size_t addresses) {
  Room(addresses);
  const std::size_t slots = addresses + addresses / 2 + 1;  // two thirds full
  if (slots > slotCount_) Grow(slots);
}

void PeerTable::Clear() {
  addresses_ = PageBlock();
  size_ = room_ = 0;
  slots_ = PageBlock();
  slotCount_ = 0;
  recent_ = {};
  countedBytes_ = 0;
}

}  // namespace capture
