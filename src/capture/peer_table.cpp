/*
 * Gives each distinct address a small index, trying the last two answers before the hash map.
 */
#include "capture/peer_table.h"

namespace capture {

PeerTable::Index PeerTable::Intern(const udp::NetAddress& address) {
  for (const Index index : recent_) {
    // After Clear the slots of recent_ hold 0 while addresses_ is empty, hence the bound.
    if (index < addresses_.size() && addresses_[index] == address) return index;
  }
  const auto [found, added] = indexes_.try_emplace(address, static_cast<Index>(addresses_.size()));
  if (added) addresses_.push_back(address);
  recent_[1] = recent_[0];
  recent_[0] = found->second;
  return found->second;
}

void PeerTable::Clear() {
  addresses_.clear();
  indexes_.clear();
  recent_ = {};
}

}  // namespace capture
