#pragma once
// What is counted of a log's rows as they come, beyond the ring: the per-peer figures and the
// rates over time. One watcher of the log (DatagramLog::SetWatcher) that feeds both.

#include "capture/peer_statistics.h"
#include "capture/rate_history.h"
#include "capture/row_watcher.h"

namespace capture {

class TrafficFigures : public RowWatcher {
 public:
  void RowLogged(const NewDatagram& row) override {
    peers.RowLogged(row);
    rates.Record(row);
  }
  void LogCleared() override {
    peers.Clear();
    rates.Clear();
  }

  PeerStatistics peers;
  RateHistory rates;
};

}  // namespace capture
