#pragma once
// The endpoint's traffic as Prometheus counters, for `listen` and `run`: what was received and
// sent, what the system dropped before it could be read, what was read but let go before it
// could be handed on, and the echo role's figures. No labels:
// the peers a server hears from are many and chosen by others, so they are never series.

#include <cstdint>
#include <memory>

#include "prometheus/counter.h"
#include "prometheus/registry.h"

namespace agent {

class TrafficMetrics {
 public:
  TrafficMetrics();

  std::shared_ptr<prometheus::Registry> Registry() const { return registry_; }

  void CountReceived(std::uint64_t bytes) {
    receivedDatagrams_->Increment();
    receivedBytes_->Increment(static_cast<double>(bytes));
  }
  void CountSent() { sentDatagrams_->Increment(); }
  void CountEchoed() { echoed_->Increment(); }
  // Totals kept elsewhere (the echo role's, the guard's, the system's): the counters follow
  // them up.
  void SetSent(std::uint64_t total) { Follow(*sentDatagrams_, total); }
  void SetEchoed(std::uint64_t total) { Follow(*echoed_, total); }
  void SetEchoRefused(std::uint64_t total) { Follow(*echoRefused_, total); }
  void SetSystemDropped(std::uint64_t total) { Follow(*systemDropped_, total); }
  void SetLogDropped(std::uint64_t total) { Follow(*logDropped_, total); }

 private:
  static void Follow(prometheus::Counter& counter, std::uint64_t total);

  std::shared_ptr<prometheus::Registry> registry_;
  prometheus::Counter* receivedDatagrams_;
  prometheus::Counter* receivedBytes_;
  prometheus::Counter* sentDatagrams_;
  prometheus::Counter* systemDropped_;
  prometheus::Counter* logDropped_;
  prometheus::Counter* echoed_;
  prometheus::Counter* echoRefused_;
};

}  // namespace agent
