/*
 * Joins a link test engine to a window of recent round trips and words their figures as an
 * interval line, a summary, a JSON object or scrape counters. The engine feeds the window through
 * a callback, and each report starts from an engine snapshot. IntervalLine remembers the totals it
 * last reported, while Counters keeps a separate record under its own mutex.
 */
#include "agent/probe_target.h"

#include <algorithm>
#include <cstdio>

#include "linktest/results_format.h"

namespace agent {

namespace {

// Overrides these three options whatever the caller set. The callback holds the window by
// reference, so the window must outlive the engine: window_ is declared before engine_, hence
// built first and destroyed last.
linktest::EngineOptions WithHooks(linktest::EngineOptions options, RttWindow& window) {
  options.seriesPoints = ProbeTarget::kSeriesPoints;
  options.intervalFigures = false;  // the lines take the last minute's figures instead
  options.onRoundTrip = [&window](linktest::Nanos roundTrip, linktest::Nanos arrival) {
    window.Add(roundTrip, arrival);
  };
  return options;
}

std::string Seconds(linktest::Nanos ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f", static_cast<double>(ns) / 1e9);
  return text;
}

std::string Ms(linktest::Nanos ns) { return linktest::MillisecondsText(static_cast<double>(ns)); }

}  // namespace

// The label is made from spec_, not from the parameter, which has already been moved from.
ProbeTarget::ProbeTarget(TargetSpec spec, std::string address,
                         linktest::EngineOptions engineOptions, double probesPerSecond)
    : spec_(std::move(spec)),
      label_(HostPortText(spec_.host, spec_.port)),
      address_(std::move(address)),
      window_(probesPerSecond),
      engine_(WithHooks(std::move(engineOptions), window_)) {}

std::string ProbeTarget::IntervalLine(linktest::Nanos now) {
  const linktest::LinkResults results = engine_.Snapshot();
  // A total may have fallen since the last line, and an unsigned difference would wrap. With 5
  // reported and 4 now, min gives 4 and the difference is 0.
  const std::uint64_t sent = results.sent - std::min(results.sent, reportedSent_);
  const std::uint64_t lost = results.lost - std::min(results.lost, reportedLost_);
  const std::uint64_t received = results.received - std::min(results.received, reportedReceived_);
  const std::uint64_t decided = received + lost;
  // The share is of probes already decided, not of those sent, as some may still be under way: 97
  // received and 3 lost give 3.00 %.
  const double share =
      decided > 0 ? 100.0 * static_cast<double>(lost) / static_cast<double>(decided) : 0;
  std::string line = spec_.name + ": [" + Seconds(reportedAt_) + "-" + Seconds(results.elapsedNs) +
                     " s] sent " + std::to_string(sent) + " lost " + std::to_string(lost) + " (" +
                     linktest::FixedText(share, 2) + " %)";
  if (window_.Count(now) == 0) {
    line += " no echoes in the last minute";
  } else {
    line += " median " + Ms(window_.Percentile(50, now)) + " ms p99 " +
            Ms(window_.Percentile(99, now)) + " ms";
  }
  // The next line starts from these totals, even where one has gone down.
  reportedSent_ = results.sent;
  reportedLost_ = results.lost;
  reportedReceived_ = results.received;
  reportedAt_ = results.elapsedNs;
  return line;
}

std::string ProbeTarget::SummaryText(linktest::Nanos now) {
  std::string text =
      "Target " + spec_.name + ": " + address_ + "\n" + linktest::ResultsText(engine_.Snapshot());
  if (window_.Count(now) > 0) {
    text += "Last minute (ms): median " + Ms(window_.Percentile(50, now)) + ", p99 " +
            Ms(window_.Percentile(99, now)) + "\n";
  }
  return text;
}

std::string ProbeTarget::JsonText(linktest::Nanos now) {
  // To merge the two objects, the results lose their opening brace here and their closing one
  // below. This relies on ResultsJson ending in that brace, with no newline after it.
  const std::string results = linktest::ResultsJson(engine_.Snapshot(), engine_.Series());
  std::string json = "{\"target\":" + linktest::JsonString(label_) +
                     ",\"name\":" + linktest::JsonString(spec_.name) +
                     ",\"address\":" + linktest::JsonString(address_) + "," + results.substr(1);
  json.pop_back();  // the closing brace: more fields follow
  if (window_.Count(now) == 0) {
    json += ",\"last_minute_ms\":null";
  } else {
    json += ",\"last_minute_ms\":{\"count\":" + std::to_string(window_.Count(now)) +
            ",\"median\":" +
            linktest::JsonNumber(static_cast<double>(window_.Percentile(50, now)) / 1e6, 6) +
            ",\"p99\":" +
            linktest::JsonNumber(static_cast<double>(window_.Percentile(99, now)) / 1e6, 6) + "}";
  }
  return json + "}";
}

// May run on several threads at once, so the lock covers both the update of served_ and the copy
// returned.
ProbeCounters ProbeTarget::Counters() const {
  const linktest::LinkResults results = engine_.Snapshot();
  std::lock_guard lock(countersMutex_);
  // Keeps the higher value: if 7 losses were served and the engine now says 6, 7 is served again.
  const auto keep = [](std::uint64_t& served, std::uint64_t now) {
    served = std::max(served, now);
  };
  keep(served_.sent, results.sent);
  keep(served_.received, results.received);
  keep(served_.lost, results.lost);
  keep(served_.late, results.late);
  keep(served_.duplicated, results.duplicates);
  keep(served_.reordered, results.reordered);
  // A gauge may fall, so the latest value simply replaces the old one.
  served_.jitterSeconds = results.rtt.jitterNs / 1e9;
  // A histogram is served whole from one snapshot, so its buckets and count always agree.
  served_.cumulative = results.rtt.buckets.Cumulative();
  // The sum is rebuilt from the mean: 500 trips averaging 2000000 ns make 1 second.
  served_.rttSumSeconds = results.rtt.meanNs * static_cast<double>(results.rtt.count) / 1e9;
  return served_;
}

}  // namespace agent
