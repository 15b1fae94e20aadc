#pragma once
// A link test's results as the operator takes them away: plain text for the clipboard and for
// pellow-cli's summary, and JSON for a file or a script. Numbers use '.' whatever the locale.

#include <cstdint>
#include <span>
#include <string>

#include "linktest/probe_engine.h"

namespace linktest {

// A few lines ending in '\n'; round-trip times in ms, throughput in bit/s of UDP payload:
//   Link test 1a2b3c4d: finished, 10.000 s
//   Settings: 1000 probes/s, 64 bytes, count 10000, timeout 1000 ms
//   Peer: [::1]:7500; local: [::1]:40123; started: 2026-12-22T07:47:36.662123+01:00
//   Probes: 10000 sent, 9990 received, 10 lost (0.10 %), 0 late, 1 duplicate, 2 reordered, ...
//   Round trip (ms): min 0.031, mean 0.045, median 0.043, p99 0.090, max 0.210, jitter 0.005
//     ("no echo yet" while none came, "no echoes" once a run ended without any)
//   Out: 1000.0 probes/s, 512.0 kbit/s; back: 999.0 echoes/s, 511.5 kbit/s
//   Not counted: 0 ignored datagrams, 0 send failures, 0 skipped slots
//     (then ", N dropped by the system" and ", N dropped by the log" when they are not 0)
std::string ResultsText(const LinkResults& results);

// One JSON object: the settings (with the probes' kind, "pellow" or "stamp", the reflector's,
// the duration, warm-up and DSCP), "peer", "local" and "started" (null when not known), the counts
// (with "system_dropped" and "log_dropped", always there), "rtt_ms" (null before the first echo),
// "rtt_histogram", the rates, and "series", the plot's points.
std::string ResultsJson(const LinkResults& results, std::span<const SeriesPoint> series);

// The fixed-bound histogram: {"le_ms":[0.05,...,5000],"cumulative":[...]}, the cumulative
// counts one longer than the bounds, the last one every round trip.
std::string RttHistogramJson(const RttBuckets& buckets);

// A DSCP's name ("EF", "AF41", "CS0", "LE", "VA"); empty for one that has none.
const char* DscpName(int dscp);
// As the results show a DSCP: "EF (46)", "0 (CS0)", "13".
std::string DscpText(int dscp);
// What became of the probes' marking: "sent EF (46), came back with 0 (CS0)", "sent EF (46),
// came back unchanged", from the set of DSCPs the answers came with (bit d for DSCP d).
std::string DscpReport(int sent, std::uint64_t seenBack);

// A number with `decimals` places after a '.', whatever the locale: the figures' one text form.
// A value that is no number reads "n/a", an infinite one "inf" or "-inf".
std::string FixedText(double value, int decimals);
// The same as a JSON number: null for a value that is not a finite number, which JSON cannot
// hold.
std::string JsonNumber(double value, int decimals);
// Nanoseconds as milliseconds with three places, as every round trip is shown.
std::string MillisecondsText(double ns);
// Bytes a second as a bit rate with one place, in bit/s, kbit/s, Mbit/s or Gbit/s.
std::string BitRateText(double bytesPerSecond);
// A label (an address, a time, a target's name) as a JSON string, quotes included: nothing to
// escape in it but quotes, backslashes and controls.
std::string JsonString(const std::string& text);

}  // namespace linktest
