#include "capture/peer_table.h"

namespace capture {

PeerTable::Index PeerTable::Intern(const PeerAddress& peer) {
  for (const Index index : recent_) {
    if (index < peers_.size() && peers_[index] == peer) return index;
  }
  const auto [found, added] = indexes_.try_emplace(peer, static_cast<Index>(peers_.size()));
  if (added) peers_.push_back(peer);
  recent_[1] = recent_[0];
  recent_[0] = found->second;
  return found->second;
}

void PeerTable::Clear() {
  peers_.clear();
  indexes_.clear();
  recent_ = {};
}

}  // namespace capture
