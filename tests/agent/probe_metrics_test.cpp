/*
 * Checks the Prometheus text that the agent's two collectors serve. The probe test runs a real
 * engine on a hand-moved clock and feeds each sent probe straight back to it, so counts and
 * histogram buckets come out exact. The traffic test calls its counters directly. Both render
 * through one helper and look for whole lines, newline included, so that a value such as 3 cannot
 * match 30.
 */
#include "agent/probe_metrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "agent/traffic_metrics.h"
#include "prometheus/text_serializer.h"

namespace agent {
namespace {

using ::testing::HasSubstr;

std::string Serialized(const prometheus::Collectable& collectable) {
  std::ostringstream out;
  prometheus::TextSerializer().Serialize(out, collectable.Collect());
  return out.str();
}

TEST(ProbeMetricsTest, ServesEveryFamilyWithItsTypeAndTheTargetsLabels) {
  // A target whose engine answers its own probes at once: one round trip of about 0.
  std::shared_ptr<ProbeTarget> target;
  linktest::EngineOptions engine;
  linktest::Nanos clock = linktest::kSecond;
  engine.clock = [&clock] { return clock; };
  // Holds target by reference because it is still null here; it is assigned below, before the
  // engine starts and sends.
  engine.send = [&](std::span<const char> probe) {
    // The reply gets its own bytes, so Receive does not read from the buffer the engine is still
    // sending.
    const std::string copy(probe.data(), probe.size());
    clock += 300'000;  // 0.3 ms later
    target->Engine().Receive(std::span<const char>(copy.data(), copy.size()), clock);
    return true;
  };
  target = std::make_shared<ProbeTarget>(TargetSpec{"::1", 5000, "db\"1"}, "[::1]:5000",
                                         std::move(engine), 10);
  ASSERT_TRUE(target->Engine().Start({.probesPerSecond = 10, .size = 64, .count = 3}));
  // The clock moves 100 ms a turn, the spacing of 10 probes a second, so three polls are enough
  // for the count of 3.
  for (int i = 0; i < 3; ++i) {
    target->Engine().Poll();
    clock += linktest::kSecond / 10;
  }
  ProbeMetrics metrics;
  metrics.SetTargets(std::make_shared<TargetList>(TargetList{target}));
  const std::string text = Serialized(metrics);
  for (const char* counter : {"pellow_probe_sent_total", "pellow_probe_received_total",
                              "pellow_probe_lost_total", "pellow_probe_late_total",
                              "pellow_probe_duplicated_total", "pellow_probe_reordered_total"}) {
    EXPECT_THAT(text, HasSubstr(std::string("# TYPE ") + counter + " counter\n"));
  }
  EXPECT_THAT(text, HasSubstr("# TYPE pellow_probe_rtt_seconds histogram\n"));
  EXPECT_THAT(text, HasSubstr("# TYPE pellow_probe_jitter_seconds gauge\n"));
  // The quote in the name db"1 must be served as \" or it would end the label's value early.
  const std::string labels = "name=\"db\\\"1\",target=\"[::1]:5000\"";
  EXPECT_THAT(text, HasSubstr("pellow_probe_sent_total{" + labels + "} 3\n"));
  EXPECT_THAT(text, HasSubstr("pellow_probe_received_total{" + labels + "} 3\n"));
  // Buckets are cumulative: 0.3 ms is 0.0003 s, above the 0.0002 bound and below 0.0005, so the
  // counts go from 0 to 3 and stay 3 up to +Inf.
  EXPECT_THAT(text, HasSubstr("pellow_probe_rtt_seconds_bucket{" + labels + ",le=\"0.0002\"} 0\n"));
  EXPECT_THAT(text, HasSubstr("pellow_probe_rtt_seconds_bucket{" + labels + ",le=\"0.0005\"} 3\n"));
  EXPECT_THAT(text, HasSubstr("pellow_probe_rtt_seconds_bucket{" + labels + ",le=\"+Inf\"} 3\n"));
  EXPECT_THAT(text, HasSubstr("pellow_probe_rtt_seconds_count{" + labels + "} 3\n"));
}

TEST(TrafficMetricsTest, CountersFollowTheirTotalsUpOnly) {
  TrafficMetrics metrics;
  metrics.CountReceived(100);
  metrics.CountReceived(28);
  metrics.SetEchoRefused(4);
  metrics.SetEchoRefused(2);  // a total never goes down; a counter served must not either
  const std::string text = Serialized(*metrics.Registry());
  EXPECT_THAT(text, HasSubstr("pellow_received_datagrams_total 2\n"));
  EXPECT_THAT(text, HasSubstr("pellow_received_bytes_total 128\n"));
  EXPECT_THAT(text, HasSubstr("pellow_echo_refused_total 4\n"));
  // Nothing was counted for these three, yet their families must still be served.
  for (const char* name :
       {"pellow_sent_datagrams_total", "pellow_system_dropped_total", "pellow_echoed_total"}) {
    EXPECT_THAT(text, HasSubstr(std::string("# TYPE ") + name + " counter\n"));
  }
}

}  // namespace
}  // namespace agent
