#pragma once
// Every address the log has seen, each stored once: a row keeps a 4-byte index instead of the
// address itself. Indexes stay valid until Clear (or the log rebuilds its table).
//
// Compact, since a flood from ever new ports makes every row a new address: the address itself
// (24 bytes) and a 4-byte slot of an open-addressed index kept between half and three quarters
// full, about 30 bytes an address in all.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/address_conversion.h"
#include "udp/net_address.h"

namespace capture {

class PeerTable {
 public:
  using Index = std::uint32_t;

  // The address's index, adding it when it is new. A call for one of the two addresses asked for
  // last, the common case in a flood (its peer and the local address), costs a comparison.
  Index Intern(const udp::NetAddress& address);

  const udp::NetAddress& At(Index index) const { return addresses_[index]; }
  std::size_t Size() const { return addresses_.size(); }

  // What the addresses count for in the log's memory bound: each its text and 32 bytes.
  std::uint64_t CountedBytes() const { return countedBytes_; }

  void Clear();

 private:
  static constexpr Index kEmpty = 0xffffffffu;
  std::size_t SlotOf(const udp::NetAddress& address) const;
  void Grow();

  std::vector<udp::NetAddress> addresses_;
  std::vector<Index> slots_;
  std::array<Index, 2> recent_{};  // the index asked for last, and the one before
  std::uint64_t countedBytes_ = 0;
};

// The bytes an address counts for in the log's memory bound.
std::uint64_t CountedAddressBytes(const udp::NetAddress& address);

}  // namespace capture
