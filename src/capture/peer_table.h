#pragma once
// Every address the log has seen, each stored once: a row keeps a 4-byte index instead of the
// address itself. Indexes stay valid until Clear (or the log rebuilds its table).
//
// Compact, since a flood from ever new ports makes every row a new address: the address itself
// (24 bytes) and a 4-byte slot of an open-addressed index kept between half and four fifths full,
// under 32 bytes an address in all. Both live in blocks of the system's pages, so a table that is
// let go gives its memory back at once.

#include <array>
#include <cstddef>
#include <cstdint>

#include "capture/address_conversion.h"
#include "capture/page_block.h"
#include "udp/net_address.h"

namespace capture {

class PeerTable {
 public:
  using Index = std::uint32_t;

  // The address's index, adding it when it is new. A call for one of the two addresses asked for
  // last, the common case in a flood (its peer and the local address), costs a comparison.
  Index Intern(const udp::NetAddress& address);

  const udp::NetAddress& At(Index index) const { return Addresses()[index]; }
  std::size_t Size() const { return size_; }

  // What the addresses count for in the log's memory bound: each its text and 32 bytes.
  std::uint64_t CountedBytes() const { return countedBytes_; }

  void Clear();
  // Makes room for this many addresses at once, for a table about to be filled.
  void Reserve(std::size_t addresses);

 private:
  // A slot holds an index + 1; 0 (what fresh pages hold) is an empty slot.
  std::size_t SlotOf(const udp::NetAddress& address) const;
  void Grow(std::size_t slots);
  void Room(std::size_t addresses);
  udp::NetAddress* Addresses() const {
    return reinterpret_cast<udp::NetAddress*>(addresses_.Data());
  }
  Index* Slots() const { return reinterpret_cast<Index*>(slots_.Data()); }

  PageBlock addresses_;
  std::size_t size_ = 0;
  std::size_t room_ = 0;  // addresses that fit in addresses_
  PageBlock slots_;
  std::size_t slotCount_ = 0;
  std::array<Index, 2> recent_{};  // the index asked for last, and the one before
  std::uint64_t countedBytes_ = 0;
};

// The bytes an address counts for in the log's memory bound.
std::uint64_t CountedAddressBytes(const udp::NetAddress& address);

}  // namespace capture
