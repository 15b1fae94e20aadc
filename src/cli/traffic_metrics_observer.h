#pragma once
// `run --metrics`: the endpoint's traffic counted for Prometheus as the traffic log sees it,
// every datagram read and sent.

#include "agent/traffic_metrics.h"
#include "capture/datagram_log.h"
#include "session/traffic.h"

namespace cli {

class TrafficMetricsObserver : public session::TrafficObserver {
 public:
  explicit TrafficMetricsObserver(agent::TrafficMetrics& metrics) : metrics_(&metrics) {}

  void DatagramRead(const capture::LoggedDatagram& row) override {
    if (row.status == capture::RowStatus::kOk) metrics_->CountReceived(row.length);
  }
  void DatagramSent(const capture::LoggedDatagram& row) override {
    if (row.status == capture::RowStatus::kOk) metrics_->CountSent();
  }

 private:
  agent::TrafficMetrics* metrics_;
};

}  // namespace cli
