/*
 * Registers one unlabelled counter per traffic figure in a registry of its own and moves them in
 * two ways: by steps as datagrams pass, or by following a total kept elsewhere. The registry owns
 * the counters, so the raw pointers to them hold as long as registry_ does.
 */
#include "agent/traffic_metrics.h"

namespace agent {

namespace {

prometheus::Counter* NewCounter(prometheus::Registry& registry, const char* name,
                                const char* help) {
  // Adding with an empty label set creates the family's single series at once, so it is exported
  // as 0 before the first event.
  return &prometheus::BuildCounter().Name(name).Help(help).Register(registry).Add({});
}

}  // namespace

TrafficMetrics::TrafficMetrics()
    : registry_(std::make_shared<prometheus::Registry>()),
      receivedDatagrams_(NewCounter(*registry_, "pellow_received_datagrams_total",
                                    "Datagrams read from the endpoint's socket.")),
      receivedBytes_(NewCounter(*registry_, "pellow_received_bytes_total",
                                "Bytes of the datagrams read (UDP payload).")),
      sentDatagrams_(NewCounter(*registry_, "pellow_sent_datagrams_total",
                                "Datagrams sent from the endpoint's socket, echoes included.")),
      systemDropped_(NewCounter(*registry_, "pellow_system_dropped_total",
                                "Datagrams the system dropped before they could be read.")),
      logDropped_(NewCounter(*registry_, "pellow_log_dropped_total",
                             "Datagrams read but let go before they were handed on: dropped by "
                             "the log, or not printed because the output fell behind.")),
      echoed_(NewCounter(*registry_, "pellow_echoed_total",
                         "Datagrams sent back to their sender by the echo role.")),
      echoRefused_(NewCounter(*registry_, "pellow_echo_refused_total",
                              "Datagrams the echo role did not send back, as an echo loop.")) {}

void TrafficMetrics::Follow(prometheus::Counter& counter, std::uint64_t total) {
  const double now = static_cast<double>(total);
  // Only the difference is added: at 10, a total of 12 adds 2. An equal or lower total changes
  // nothing, because a Prometheus counter must not fall.
  if (now > counter.Value()) counter.Increment(now - counter.Value());
}

}  // namespace agent
