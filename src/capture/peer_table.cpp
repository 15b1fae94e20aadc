#include "capture/peer_table.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

namespace capture {

static_assert(sizeof(udp::NetAddress) <= 24, "the table's size per address assumes it");
static_assert(std::is_trivially_copyable_v<udp::NetAddress>);

std::uint64_t CountedAddressBytes(const udp::NetAddress& address) {
  return address.Text().size() + 32;
}

std::optional<PeerTable::Narrow> PeerTable::NarrowForm(const udp::NetAddress& address) {
  if (address.family() != udp::NetAddress::Family::kIpv4 || address.ScopeId() != 0) {
    return std::nullopt;
  }
  std::uint32_t words[4];
  static_assert(sizeof words == sizeof(winsock::Ipv6Bytes));
  std::memcpy(words, address.Bytes().data(), sizeof words);
  if ((words[1] | words[2] | words[3]) != 0) return std::nullopt;
  return Narrow{words[0], address.Port()};
}

bool PeerTable::Holds(Index index, const udp::NetAddress& address,
                      const std::optional<Narrow>& narrow) const {
  if ((index & kWideBit) != 0) {
    return !narrow && (index & ~kWideBit) < wideSize_ && Wides()[index & ~kWideBit] == address;
  }
  return narrow && index < narrowSize_ && Narrows()[index] == *narrow;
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
  const auto place = [&](Index index) {
    std::size_t slot = SlotOf(At(index));
    while (table[slot] != 0) slot = slot + 1 == slotCount_ ? 0 : slot + 1;
    table[slot] = index + 1;
  };
  for (Index index = 0; index < narrowSize_; ++index) place(index);
  for (Index index = 0; index < wideSize_; ++index) place(index | kWideBit);
}

void PeerTable::Room(std::size_t narrow, std::size_t wide) {
  // Pages beyond the addresses written are never touched, so doubling costs no memory.
  const auto widen = [](PageBlock& block, std::size_t& room, std::size_t used, std::size_t wanted,
                        std::size_t size) {
    if (wanted <= room) return;
    const std::size_t more = std::max<std::size_t>({wanted, 2 * room, 1024});
    PageBlock bigger(more * size);
    if (used > 0) std::memcpy(bigger.Data(), block.Data(), used * size);
    block = std::move(bigger);
    room = more;
  };
  widen(narrow_, narrowRoom_, narrowSize_, narrow, sizeof(Narrow));
  widen(wide_, wideRoom_, wideSize_, wide, sizeof(udp::NetAddress));
}

PeerTable::Index PeerTable::Intern(const udp::NetAddress& address) {
  const std::optional<Narrow> narrow = NarrowForm(address);
  for (const Index index : recent_) {
    if (Holds(index, address, narrow)) return index;
  }
  if (5 * (size_ + 1) > 4 * slotCount_) {
    Grow(std::max<std::size_t>(64, slotCount_ + slotCount_ / 2));
  }
  Index* table = Slots();
  std::size_t slot = SlotOf(address);
  while (table[slot] != 0 && !Holds(table[slot] - 1, address, narrow)) {
    slot = slot + 1 == slotCount_ ? 0 : slot + 1;
  }
  if (table[slot] == 0) {
    Index index = 0;
    if (narrow) {
      Room(narrowSize_ + 1, 0);
      Narrows()[narrowSize_] = *narrow;
      index = static_cast<Index>(narrowSize_++);
    } else {
      Room(0, wideSize_ + 1);
      new (Wides() + wideSize_) udp::NetAddress(address);
      index = static_cast<Index>(wideSize_++) | kWideBit;
    }
    ++size_;
    table[slot] = index + 1;
    countedBytes_ += CountedAddressBytes(address);
  }
  const Index found = table[slot] - 1;
  recent_[1] = recent_[0];
  recent_[0] = found;
  return found;
}

void PeerTable::Reserve(std::size_t addresses) {
  // Room for all of either kind: the pages of the kind not filled are never touched.
  Room(addresses, addresses);
  const std::size_t slots = addresses + addresses / 2 + 1;  // two thirds full
  if (slots > slotCount_) Grow(slots);
}

void PeerTable::Clear() { *this = PeerTable(); }

}  // namespace capture
