#pragma once
// Every address the log has seen, each stored once: a row keeps a 4-byte index instead of the
// address itself. Indexes stay valid until Clear (or the log rebuilds its table).

#include <array>
#include <cstdint>
#include <unordered_map>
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

  void Clear();

 private:
  std::vector<udp::NetAddress> addresses_;
  std::unordered_map<udp::NetAddress, Index, NetAddressHash> indexes_;
  std::array<Index, 2> recent_{};  // the index asked for last, and the one before
};

}  // namespace capture
