/*
 * Builds the answer to a scrape from the current target list: one family per counter, then a
 * histogram and a gauge, each with one metric per target. SetTargets and Collect share only the
 * list pointer, guarded by the mutex; the figures themselves come from each target's Counters.
 */
#include "agent/probe_metrics.h"

#include <malloc.h>

#include <array>
#include <cstdint>
#include <limits>

namespace agent {

namespace {

// Ties a metric's name and help text to the ProbeCounters member it is read from, so a further
// counter takes only a further row in the table.
struct CounterSpec {
  const char* name;
  const char* help;
  std::uint64_t ProbeCounters::*field;
};

// The order matters within a scrape: row i fills families[i].
constexpr std::array kCounters{
    CounterSpec{"pellow_probe_sent_total", "Probes sent to the target.", &ProbeCounters::sent},
    CounterSpec{"pellow_probe_received_total", "Probes answered within the timeout.",
                &ProbeCounters::received},
    CounterSpec{"pellow_probe_lost_total",
                "Probes not answered within the timeout, the late ones included.",
                &ProbeCounters::lost},
    CounterSpec{"pellow_probe_late_total", "Lost probes whose echo came after all.",
                &ProbeCounters::late},
    CounterSpec{"pellow_probe_duplicated_total", "Further echoes of probes answered before.",
                &ProbeCounters::duplicated},
    CounterSpec{"pellow_probe_reordered_total",
                "First echoes of a sequence below the highest seen.", &ProbeCounters::reordered},
};

// Every family uses these same labels, so one target's series can be joined across them.
std::vector<prometheus::ClientMetric::Label> LabelsOf(const ProbeTarget& target) {
  // Sorted by name, as the exposition format's readers expect them.
  return {{"name", target.Spec().name}, {"target", target.Label()}};
}

}  // namespace

void ProbeMetrics::SetTargets(std::shared_ptr<const TargetList> targets) {
  std::lock_guard lock(mutex_);
  targets_ = std::move(targets);
}

std::vector<prometheus::MetricFamily> ProbeMetrics::Collect() const {
  // What the scrape before built and let go (a few MB for many targets, on whichever of the
  // exposer's threads served it) goes back to the system before this one builds its own, so
  // the agent holds one scrape's worth at most, not one per thread.
  malloc_trim(0);
  // The lock is held only to copy the pointer. The copy keeps the list and its targets alive while
  // they are walked, and SetTargets need not wait for that walk. The pointer is dereferenced
  // unchecked, so SetTargets must not be given null.
  std::shared_ptr<const TargetList> targets;
  {
    std::lock_guard lock(mutex_);
    targets = targets_;
  }
  std::vector<prometheus::MetricFamily> families;
  for (const CounterSpec& spec : kCounters) {
    families.push_back({spec.name, spec.help, prometheus::MetricType::Counter, {}});
    families.back().metric.reserve(targets->size());
  }
  prometheus::MetricFamily rtt{"pellow_probe_rtt_seconds",
                               "Round trips of the probes answered within the timeout.",
                               prometheus::MetricType::Histogram,
                               {}};
  prometheus::MetricFamily jitter{"pellow_probe_jitter_seconds",
                                  "Interarrival jitter of the round trips (RFC 3550).",
                                  prometheus::MetricType::Gauge,
                                  {}};
  rtt.metric.reserve(targets->size());
  jitter.metric.reserve(targets->size());
  for (const std::shared_ptr<ProbeTarget>& target : *targets) {
    // Read once per target, so its counters, histogram and jitter all come from the same copy.
    const ProbeCounters counters = target->Counters();
    const auto labels = LabelsOf(*target);
    for (std::size_t i = 0; i < kCounters.size(); ++i) {
      prometheus::ClientMetric metric;
      metric.label = labels;
      metric.counter.value = static_cast<double>(counters.*kCounters[i].field);
      families[i].metric.push_back(std::move(metric));
    }
    // The run's own histogram, the bounds of the link test's results in seconds.
    const auto& cumulative = counters.cumulative;
    prometheus::ClientMetric histogram;
    histogram.label = labels;
    // The last cumulative entry counts every round trip, those above the highest bound included.
    histogram.histogram.sample_count = cumulative.back();
    histogram.histogram.sample_sum = counters.rttSumSeconds;
    // Prometheus buckets are cumulative with bounds in seconds: a bound of 200000 ns would go out
    // as 0.0002, with the count of all trips up to it.
    for (std::size_t i = 0; i < linktest::kRttBucketBoundsNs.size(); ++i) {
      histogram.histogram.bucket.push_back(
          {cumulative[i], static_cast<double>(linktest::kRttBucketBoundsNs[i]) / 1e9});
    }
    // The format requires a closing +Inf bucket equal to the sample count; both take
    // cumulative.back().
    histogram.histogram.bucket.push_back(
        {cumulative.back(), std::numeric_limits<double>::infinity()});
    rtt.metric.push_back(std::move(histogram));
    prometheus::ClientMetric gauge;
    gauge.label = labels;
    gauge.gauge.value = counters.jitterSeconds;
    jitter.metric.push_back(std::move(gauge));
  }
  // Appended only now, so that the counter families keep the indexes of their rows in kCounters.
  // With no targets the families are still returned, without metrics.
  families.push_back(std::move(rtt));
  families.push_back(std::move(jitter));
  return families;
}

}  // namespace agent
