#pragma once
// What hears of every row as the log takes it, before the ring may let it go: figures kept over
// everything seen (the per-peer statistics), not over what the ring still holds.

#include "capture/datagram.h"

namespace capture {

class RowWatcher {
 public:
  virtual ~RowWatcher() = default;
  // A row the log has just taken. Its bytes are the caller's: valid only during the call.
  virtual void RowLogged(const NewDatagram& row) = 0;
  // The log was emptied by its operator: what was counted starts afresh with it.
  virtual void LogCleared() {}
};

}  // namespace capture
