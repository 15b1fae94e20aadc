#pragma once
// One target of an agent: its own link test run (schedule, ledger, figures) through the link
// test's engine, the round trips of the last minute for the interval lines, and the cumulative
// histogram a scrape serves. The agent's loop owns the sockets; a target only hands its probes
// to the send callback it was given and is handed the echoes that carry its run id.
//
// The probing thread calls everything; the exposer's threads call only Counters.

#include <cstdint>
#include <mutex>
#include <string>

#include "agent/rtt_window.h"
#include "agent/target_list.h"
#include "linktest/probe_engine.h"

namespace agent {

// What a scrape serves of one target: counters that only ever grow while the process lives.
struct ProbeCounters {
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  std::uint64_t lost = 0;
  std::uint64_t late = 0;
  std::uint64_t duplicated = 0;
  std::uint64_t reordered = 0;
  double jitterSeconds = 0;
  // The run's own fixed-bound histogram (the JSON results' rtt_histogram), and its sum.
  linktest::RttBuckets::Counts cumulative{};
  double rttSumSeconds = 0;
};

class ProbeTarget {
 public:
  // engineOptions.onRoundTrip is the target's own; a series of at most kSeriesPoints.
  ProbeTarget(TargetSpec spec, std::string address, linktest::EngineOptions engineOptions,
              double probesPerSecond);
  ProbeTarget(const ProbeTarget&) = delete;
  ProbeTarget& operator=(const ProbeTarget&) = delete;

  static constexpr std::size_t kSeriesPoints = 24;

  const TargetSpec& Spec() const { return spec_; }
  // The `host:port` as given: the target label.
  const std::string& Label() const { return label_; }
  // The resolved address probed, in the standard form ("[::1]:5000").
  const std::string& Address() const { return address_; }
  linktest::ProbeEngine& Engine() { return engine_; }
  const linktest::ProbeEngine& Engine() const { return engine_; }

  // A line of the figures since the last call (sent, lost with its share) and the median and
  // 99th percentile of the last minute:
  //   "db1: [ 10.0- 20.0 s] sent 100 lost 0 (0.00 %) median 0.052 ms p99 0.210 ms"
  std::string IntervalLine(linktest::Nanos now);
  // The results as the single-target probe prints them, under a line naming the target.
  std::string SummaryText(linktest::Nanos now);
  // One JSON object: "target", "name", "address", the results' fields (among them the
  // histogram a scrape serves, "rtt_histogram") and the last minute's figures.
  std::string JsonText(linktest::Nanos now);

  ProbeCounters Counters() const;

 private:
  TargetSpec spec_;
  std::string label_;
  std::string address_;
  RttWindow window_;
  linktest::ProbeEngine engine_;
  std::uint64_t reportedSent_ = 0;
  std::uint64_t reportedLost_ = 0;
  std::uint64_t reportedReceived_ = 0;
  linktest::Nanos reportedAt_ = 0;
  // An echo the engine had decided lost before a reader handed it in takes the loss back; a
  // scrape's counter never goes down, so the highest value served is kept.
  mutable std::mutex countersMutex_;
  mutable ProbeCounters served_;
};

}  // namespace agent
