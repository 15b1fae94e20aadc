#pragma once
// Every address the log has seen, each stored once: a row keeps a 4-byte index instead of the
// address itself. Indexes stay valid until Clear (or the log rebuilds its table).
//
// Compact, since a flood from ever new ports makes every row a new address. A plain IPv4 address
// (no zone: what nearly every peer is) is kept in 8 bytes, its address and port; any other in 24,
// as a NetAddress. Each also has a 4-byte slot of an open-addressed index kept between half and
// four fifths full: under 16 bytes an IPv4 address in all, under 32 any other. All of it lives in
// blocks of the system's pages, so a table that is let go gives its memory back at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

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

  // The address of an index the table gave.
  udp::NetAddress At(Index index) const {
    if ((index & kWideBit) != 0) return Wides()[index & ~kWideBit];
    return udp::NetAddress::Ipv4(Narrows()[index].address, Narrows()[index].port);
  }
  std::size_t Size() const { return size_; }

  // What the addresses count for in the log's memory bound: each its text and 32 bytes.
  std::uint64_t CountedBytes() const { return countedBytes_; }

  void Clear();
  // Makes room for this many addresses at once, for a table about to be filled.
  void Reserve(std::size_t addresses);

 private:
  // A plain IPv4 address as the table keeps it.
  struct Narrow {
    winsock::u_long address;  // network byte order
    std::uint16_t port;
    bool operator==(const Narrow&) const = default;
  };
  // Indexes of addresses kept whole carry this bit; the rest are indexes into the narrow ones.
  static constexpr Index kWideBit = Index{1} << 31;

  // A slot holds an index + 1; 0 (what fresh pages hold) is an empty slot.
  std::size_t SlotOf(const udp::NetAddress& address) const;
  void Grow(std::size_t slots);
  void Room(std::size_t narrow, std::size_t wide);
  // A plain IPv4 address (no zone, nothing past its four bytes) as the table keeps it, so that
  // rebuilding it gives back an equal NetAddress; nothing for any other.
  static std::optional<Narrow> NarrowForm(const udp::NetAddress& address);
  // Whether the index is the address's (its narrow form given, when it has one).
  bool Holds(Index index, const udp::NetAddress& address,
             const std::optional<Narrow>& narrow) const;
  Narrow* Narrows() const { return reinterpret_cast<Narrow*>(narrow_.Data()); }
  udp::NetAddress* Wides() const { return reinterpret_cast<udp::NetAddress*>(wide_.Data()); }
  Index* Slots() const { return reinterpret_cast<Index*>(slots_.Data()); }

  PageBlock narrow_;
  std::size_t narrowSize_ = 0;
  std::size_t narrowRoom_ = 0;
  PageBlock wide_;
  std::size_t wideSize_ = 0;
  std::size_t wideRoom_ = 0;
  std::size_t size_ = 0;  // narrow and wide
  PageBlock slots_;
  std::size_t slotCount_ = 0;
  std::array<Index, 2> recent_{kWideBit - 1, kWideBit - 1};  // asked for last, and before
  std::uint64_t countedBytes_ = 0;
};

// The bytes an address counts for in the log's memory bound.
std::uint64_t CountedAddressBytes(const udp::NetAddress& address);

}  // namespace capture
