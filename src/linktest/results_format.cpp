/*
 * Turns the figures of a run into a text report for people and a JSON object for programs, each
 * built by appending to one string in a fixed order. Fractional numbers are converted without
 * regard to the process's locale, so the decimal point stays '.'. The two outputs treat absent
 * figures differently: the text drops the line or says so in words, while the JSON keeps the key
 * and writes null. Nothing is kept between calls but the C locale object, made on first use.
 */
#include "linktest/results_format.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace linktest {

namespace {

// The C library's numeric conventions, whatever the process's locale ('.' as the point).
locale_t CNumbers() {
  // Made once, on the first call, and kept for the life of the process. If newlocale fails, the
  // null result is kept too, and FixedText then always takes its std::to_chars path.
  static const locale_t numbers = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return numbers;
}

}  // namespace

std::string FixedText(double value, int decimals) {
  // NaN and the infinities are settled before any conversion, so their spelling does not depend on
  // the C library, which may print a NaN with a sign.
  if (std::isnan(value)) return "n/a";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[400];  // the longest double in fixed form has 309 digits before the point
  // printf's %f in the C locale, which std::to_chars is defined to match digit for digit: the
  // C++ library's own conversion lies in a part of it that start-up would map for this alone
  // (the link test's empty figures and its widest figures, measured as its window is built).
  if (const locale_t numbers = CNumbers(); numbers != static_cast<locale_t>(nullptr)) {
    // uselocale switches the calling thread only, so other threads keep their conventions. The
    // previous locale must be back before any return, or later output of this thread would change.
    const locale_t previous = uselocale(numbers);
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    uselocale(previous);
    // snprintf returns the length the whole text needs, even when it was cut. The terminator takes
    // one byte, so 399 characters fit: the largest double with 89 places (309 digits, the point,
    // 89 digits) just does.
    if (length < 0 || length >= static_cast<int>(sizeof buffer)) {
      return "inf";  // more places asked for than the buffer holds
    }
    return std::string(buffer, static_cast<std::size_t>(length));
  }
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "inf";
  // std::to_chars writes no terminator, so the end of the text comes from result.ptr.
  return std::string(buffer, result.ptr);
}

// JSON has no notation for NaN or infinity, and a bare inf would make the whole document
// unreadable to a parser; null keeps the key present.
std::string JsonNumber(double value, int decimals) {
  return std::isfinite(value) ? FixedText(value, decimals) : "null";
}

// Takes nanoseconds: 1234567 gives 1.235.
std::string MillisecondsText(double ns) { return FixedText(ns / 1e6, 3); }

std::string BitRateText(double bytesPerSecond) {
  const double bits = bytesPerSecond * 8;
  // Every comparison with NaN is false, so without this line a NaN would fall through to the end
  // and read "n/a bit/s".
  if (std::isnan(bits)) return FixedText(bits, 1);
  if (bits >= 1e9) return FixedText(bits / 1e9, 1) + " Gbit/s";
  if (bits >= 1e6) return FixedText(bits / 1e6, 1) + " Mbit/s";
  if (bits >= 1e3) return FixedText(bits / 1e3, 1) + " kbit/s";
  return FixedText(bits, 1) + " bit/s";
}

namespace {

std::string Plural(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string RunIdText(std::uint32_t runId) {
  // Eight digits and the terminator: a 32-bit value never needs more. Leading zeros are kept, so
  // 0x2a reads 0000002a, the same form the run id has inside a probe.
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08x", runId);
  return buffer;
}

// The shortest text that reads back as the same number: 1000, 0.25.
std::string Rate(double probesPerSecond) {
  if (!std::isfinite(probesPerSecond)) return FixedText(probesPerSecond, 0);
  char buffer[400];
  // Without a precision, std::to_chars picks the shortest digits that round-trip. Even the tiniest
  // doubles need fewer than 400 characters in fixed form, so the conversion cannot run out of room
  // and result.ec is not tested.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, probesPerSecond, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string JsonRate(double probesPerSecond) {
  return std::isfinite(probesPerSecond) ? Rate(probesPerSecond) : "null";
}

// A JSON string of a label, or null when it is not known.
std::string StringOrNull(const std::string& text) {
  return text.empty() ? "null" : JsonString(text);
}

// Serves the one-way delays; the round-trip line in ResultsText is built separately because it
// adds the jitter. The caller checks that there are samples, as zeros would read like real delays.
std::string RttLine(const RttFigures& rtt) {
  return "min " + MillisecondsText(static_cast<double>(rtt.minNs)) + ", mean " +
         MillisecondsText(rtt.meanNs) + ", median " +
         MillisecondsText(static_cast<double>(rtt.medianNs)) + ", p99 " +
         MillisecondsText(static_cast<double>(rtt.p99Ns)) + ", max " +
         MillisecondsText(static_cast<double>(rtt.maxNs));
}

// full adds p90, p99.9, p99.99, standard deviation and jitter, each slotted in so that the
// percentiles stay in rising order. Six places of a millisecond keep single nanoseconds: 1234567
// ns gives 1.234567.
std::string RttJson(const RttFigures& rtt, bool full) {
  const auto ms = [](double ns) { return JsonNumber(ns / 1e6, 6); };
  std::string json =
      "{\"count\":" + std::to_string(rtt.count) + ",\"min\":" + ms(static_cast<double>(rtt.minNs)) +
      ",\"mean\":" + ms(rtt.meanNs) + ",\"median\":" + ms(static_cast<double>(rtt.medianNs));
  if (full) json += ",\"p90\":" + ms(static_cast<double>(rtt.p90Ns));
  json += ",\"p99\":" + ms(static_cast<double>(rtt.p99Ns));
  if (full) {
    json += ",\"p99_9\":" + ms(static_cast<double>(rtt.p99_9Ns)) +
            ",\"p99_99\":" + ms(static_cast<double>(rtt.p99_99Ns));
  }
  json += ",\"max\":" + ms(static_cast<double>(rtt.maxNs));
  if (full) json += ",\"stddev\":" + ms(rtt.stddevNs) + ",\"jitter\":" + ms(rtt.jitterNs);
  return json + "}";
}

// Keeps "none" apart from "not known": a count of 0 gives 0, an absent one null.
std::string OptionalCount(const std::optional<std::uint64_t>& count) {
  return count ? std::to_string(*count) : "null";
}

}  // namespace

// Never returns null: a value without a name here gives an empty string, which DscpText tests for.
// The AF names follow 8 * class + 2 * drop precedence, so AF31 is 24 + 2 = 26, and the CS names 8
// * class.
const char* DscpName(int dscp) {
  switch (dscp) {
    case 0:
      return "CS0";
    case 1:
      return "LE";
    case 8:
      return "CS1";
    case 10:
      return "AF11";
    case 12:
      return "AF12";
    case 14:
      return "AF13";
    case 16:
      return "CS2";
    case 18:
      return "AF21";
    case 20:
      return "AF22";
    case 22:
      return "AF23";
    case 24:
      return "CS3";
    case 26:
      return "AF31";
    case 28:
      return "AF32";
    case 30:
      return "AF33";
    case 32:
      return "CS4";
    case 34:
      return "AF41";
    case 36:
      return "AF42";
    case 38:
      return "AF43";
    case 40:
      return "CS5";
    case 44:
      return "VA";
    case 46:
      return "EF";
    case 48:
      return "CS6";
    case 56:
      return "CS7";
    default:
      return "";
  }
}

std::string DscpText(int dscp) {
  const std::string name = DscpName(dscp);
  if (name.empty()) return std::to_string(dscp);
  // Zero puts the number first, the others the name: 46 gives "EF (46)". A value without a name,
  // such as 3, has already returned as the bare number.
  return dscp == 0 ? "0 (CS0)" : name + " (" + std::to_string(dscp) + ")";
}

// seenBack is a set of bits: bit d is set when an answer came back with DSCP d. sent must be 0 to
// 63, as it is used as a shift count on 64 bits.
std::string DscpReport(int sent, std::uint64_t seenBack) {
  std::string text = "sent " + DscpText(sent);
  if (seenBack == 0) return text + ", no answer read with its DSCP";
  // Equal only if the sent value is the sole one seen: for 46, bit 46 and no other. The one being
  // shifted must be 64 bits wide, since a plain int could not be shifted by 46.
  if (seenBack == std::uint64_t{1} << sent) return text + ", came back unchanged";
  text += ", came back with ";
  bool first = true;
  // Lists the values in rising order: sent 46 with bits 0 and 46 set gives "came back with 0
  // (CS0), EF (46)", so a marking lost on part of the answers shows.
  for (int d = 0; d <= 63; ++d) {
    if ((seenBack >> d & 1) == 0) continue;
    text += (first ? "" : ", ") + DscpText(d);
    first = false;
  }
  return text;
}

std::string ResultsText(const LinkResults& r) {
  std::string text;
  // An idle run has no figures to show, so nothing else of r is read.
  if (r.state == RunState::kIdle) return "Link test: not started\n";
  text += "Link test " + RunIdText(r.runId) + ": " + RunStateName(r.state) + ", " +
          FixedText(static_cast<double>(r.elapsedNs) / 1e9, 3) + " s\n";
  text += "Settings: " + Rate(r.settings.probesPerSecond) + " probes/s, " +
          std::to_string(r.settings.size) + " bytes, count " + std::to_string(r.settings.count) +
          (r.settings.count == 0 ? " (until stopped)" : "") + ", timeout " +
          std::to_string(r.settings.timeout / kMillisecond) + " ms\n";
  const RunLabels& l = r.labels;
  if (!l.peer.empty() || !l.local.empty() || !l.started.empty()) {
    std::string line;
    // Skips an empty label together with its separator, so a lone local address gives "local: ..."
    // with no stray semicolon. The test above ensures that at least one label is added and the
    // line is not blank.
    const auto add = [&line](const char* name, const std::string& value) {
      if (value.empty()) return;
      line += (line.empty() ? "" : "; ") + std::string(name) + ": " + value;
    };
    add("Peer", l.peer);
    add("local", l.local);
    add("started", l.started);
    text += line + "\n";
  }
  text += "Probes: " + std::to_string(r.sent) + " sent, " + std::to_string(r.received) +
          " received, " + std::to_string(r.lost) + " lost (" + FixedText(r.lossPercent, 2) +
          " %), " + std::to_string(r.late) + " late, " +
          Plural(r.duplicates, "duplicate", "duplicates") + ", " + std::to_string(r.reordered) +
          " reordered, " + std::to_string(r.inFlight) + " in flight\n";
  // Tests whether the counts are present, not whether they are above zero: a known loss of 0 is
  // still reported. With only one direction known, neither is shown.
  if (r.lostForward && r.lostBackward) {
    text += "Lost on the way there: " + std::to_string(*r.lostForward) +
            "; lost on the way back: " + std::to_string(*r.lostBackward) + "\n";
  }
  if (r.rtt.count == 0) {
    // Once the run is over no echo is still to come.
    text += r.state == RunState::kFinished ? "Round trip (ms): no echoes\n"
                                           : "Round trip (ms): no echo yet\n";
  } else {
    text += "Round trip (ms): min " + MillisecondsText(static_cast<double>(r.rtt.minNs)) +
            ", mean " + MillisecondsText(r.rtt.meanNs) + ", median " +
            MillisecondsText(static_cast<double>(r.rtt.medianNs)) + ", p99 " +
            MillisecondsText(static_cast<double>(r.rtt.p99Ns)) + ", max " +
            MillisecondsText(static_cast<double>(r.rtt.maxNs)) + ", jitter " +
            MillisecondsText(r.rtt.jitterNs) + "\n";
    if (r.rtt.count > 0) {
      text += "Percentiles (ms): p90 " + MillisecondsText(static_cast<double>(r.rtt.p90Ns)) +
              ", p99.9 " + MillisecondsText(static_cast<double>(r.rtt.p99_9Ns)) + ", p99.99 " +
              MillisecondsText(static_cast<double>(r.rtt.p99_99Ns)) + ", stddev " +
              MillisecondsText(r.rtt.stddevNs) + "\n";
    }
  }
  // The forward count decides for both directions; backward is printed without a test of its own,
  // so the two must be filled together.
  if (r.forward.count > 0) {
    text += "One way there (ms, both clocks synchronised): " + RttLine(r.forward) + "\n";
    text += "One way back (ms, both clocks synchronised): " + RttLine(r.backward) + "\n";
  }
  // Bit 0 is masked out because unmarked answers to unmarked probes are not worth a line. With
  // DSCP 0 sent, bit 0 alone prints nothing, while bit 8 shows that something on the way marked
  // the answers.
  if (r.settings.dscp != 0 || (r.dscpBackSeen & ~std::uint64_t{1}) != 0) {
    text += "DSCP: " + DscpReport(r.settings.dscp, r.dscpBackSeen) + "\n";
  }
  text += "Out: " + FixedText(r.probesOutPerSecond, 1) + " probes/s, " +
          BitRateText(r.bytesOutPerSecond) + "; back: " + FixedText(r.echoesBackPerSecond, 1) +
          " echoes/s, " + BitRateText(r.bytesBackPerSecond) + "\n";
  text += "Not counted: " + Plural(r.ignored, "ignored datagram", "ignored datagrams") + ", " +
          Plural(r.sendFailures, "send failure", "send failures") + ", " +
          Plural(r.skipped, "skipped slot", "skipped slots");
  // These two counts appear only when above zero, which is why the line's newline waits for the
  // return.
  if (r.systemDropped > 0)
    text += ", " + std::to_string(r.systemDropped) + " dropped by the system";
  if (r.logDropped > 0) text += ", " + std::to_string(r.logDropped) + " dropped by the log";
  return text + "\n";
}

// Writes two arrays side by side, the bucket bounds and the running totals, each as long as its
// own source. The bound texts go in without quotes, so each must be a valid JSON value by itself.
std::string RttHistogramJson(const RttBuckets& buckets) {
  std::string json = "{\"le_ms\":[";
  for (std::size_t i = 0; i < kRttBucketBoundsNs.size(); ++i) {
    if (i > 0) json += ",";
    json += RttBucketBoundText(i);
  }
  json += "],\"cumulative\":[";
  const RttBuckets::Counts cumulative = buckets.Cumulative();
  for (std::size_t i = 0; i < cumulative.size(); ++i) {
    if (i > 0) json += ",";
    json += std::to_string(cumulative[i]);
  }
  return json + "]}";
}

// Every top-level key is written whatever the run's state, so a reader may rely on its presence
// and need only handle null or an empty array. An idle run gives a full object too, unlike in
// ResultsText.
std::string ResultsJson(const LinkResults& r, std::span<const SeriesPoint> series) {
  const auto ms = [](double ns) { return JsonNumber(ns / 1e6, 6); };
  // Six places of a second stop at the microsecond: 1500000400 ns gives 1.500000.
  const auto seconds = [](Nanos ns) { return JsonNumber(static_cast<double>(ns) / 1e9, 6); };
  const auto count = [](std::uint64_t n) { return std::to_string(n); };
  std::string json = "{";
  // The run id is quoted because it is hex text with leading zeros. The state name goes in without
  // escaping, so RunStateName must return plain text free of quotes and backslashes.
  json += "\"run_id\":\"" + RunIdText(r.runId) + "\",\"state\":\"" + RunStateName(r.state) + "\"";
  json += ",\"settings\":{\"probes_per_second\":" + JsonRate(r.settings.probesPerSecond) +
          ",\"size\":" + count(r.settings.size) + ",\"count\":" + count(r.settings.count) +
          ",\"timeout_ms\":" + ms(static_cast<double>(r.settings.timeout)) + "}";
  json.pop_back();  // the settings' closing brace: the probes' kind and the rest go inside
  // The reflector setting applies to STAMP only. Its field holds a value for the other kind as
  // well, by default kStateful, so null is written there instead of a setting that had no effect.
  json += ",\"probe\":\"" + std::string(r.settings.kind == ProbeKind::kStamp ? "stamp" : "pellow") +
          "\",\"reflector\":" +
          (r.settings.kind != ProbeKind::kStamp               ? std::string("null")
           : r.settings.reflector == ReflectorKind::kStateful ? std::string("\"stateful\"")
                                                              : std::string("\"stateless\"")) +
          ",\"duration_s\":" + seconds(r.settings.duration) +
          ",\"warmup\":" + count(r.settings.warmup) +
          ",\"dscp\":" + std::to_string(r.settings.dscp) + "}";
  // Labels are free text, so they are escaped on the way in; an empty one becomes null rather than
  // "".
  json += ",\"peer\":" + StringOrNull(r.labels.peer) +
          ",\"local\":" + StringOrNull(r.labels.local) +
          ",\"started\":" + StringOrNull(r.labels.started);
  json += ",\"elapsed_s\":" + seconds(r.elapsedNs) + ",\"sending_s\":" + seconds(r.sendingNs);
  json += ",\"sent\":" + count(r.sent) + ",\"received\":" + count(r.received) +
          ",\"lost\":" + count(r.lost) + ",\"loss_percent\":" + JsonNumber(r.lossPercent, 4) +
          ",\"late\":" + count(r.late) + ",\"duplicates\":" + count(r.duplicates) +
          ",\"reordered\":" + count(r.reordered) + ",\"in_flight\":" + count(r.inFlight) +
          ",\"ignored\":" + count(r.ignored) + ",\"send_failures\":" + count(r.sendFailures) +
          ",\"skipped\":" + count(r.skipped) + ",\"system_dropped\":" + count(r.systemDropped) +
          ",\"log_dropped\":" + count(r.logDropped) +
          ",\"lost_forward\":" + OptionalCount(r.lostForward) +
          ",\"lost_backward\":" + OptionalCount(r.lostBackward);
  if (r.rtt.count == 0) {
    json += ",\"rtt_ms\":null";
  } else {
    json += ",\"rtt_ms\":{\"count\":" + count(r.rtt.count) +
            ",\"min\":" + ms(static_cast<double>(r.rtt.minNs)) + ",\"mean\":" + ms(r.rtt.meanNs) +
            ",\"median\":" + ms(static_cast<double>(r.rtt.medianNs)) +
            ",\"p90\":" + ms(static_cast<double>(r.rtt.p90Ns)) +
            ",\"p99\":" + ms(static_cast<double>(r.rtt.p99Ns)) +
            ",\"p99_9\":" + ms(static_cast<double>(r.rtt.p99_9Ns)) +
            ",\"p99_99\":" + ms(static_cast<double>(r.rtt.p99_99Ns)) +
            ",\"max\":" + ms(static_cast<double>(r.rtt.maxNs)) +
            ",\"stddev\":" + ms(r.rtt.stddevNs) + ",\"jitter\":" + ms(r.rtt.jitterNs) + "}";
  }
  // Outside the branch above, so the histogram is written even when rtt_ms is null.
  json += ",\"rtt_histogram\":" + RttHistogramJson(r.rtt.buckets);
  if (r.forward.count == 0) {
    json += ",\"one_way_ms\":null";
  } else {
    json += ",\"one_way_ms\":{\"synchronised\":true,\"forward\":" + RttJson(r.forward, false) +
            ",\"backward\":" + RttJson(r.backward, false) + "}";
  }
  // Unpacks the bit set into rising numbers: bits 0 and 46 give [0,46], no bits give [].
  json += ",\"dscp_back\":[";
  bool firstDscp = true;
  for (int d = 0; d <= 63; ++d) {
    if ((r.dscpBackSeen >> d & 1) == 0) continue;
    json += (firstDscp ? "" : ",") + std::to_string(d);
    firstDscp = false;
  }
  json += "]";
  json += ",\"probes_out_per_second\":" + JsonNumber(r.probesOutPerSecond, 3) +
          ",\"echoes_back_per_second\":" + JsonNumber(r.echoesBackPerSecond, 3) +
          ",\"bytes_out_per_second\":" + JsonNumber(r.bytesOutPerSecond, 3) +
          ",\"bytes_back_per_second\":" + JsonNumber(r.bytesBackPerSecond, 3);
  json += ",\"series\":[";
  for (std::size_t i = 0; i < series.size(); ++i) {
    const SeriesPoint& p = series[i];
    if (i > 0) json += ",";
    json += "{\"start_s\":" + seconds(p.start) + ",\"length_s\":" + seconds(p.length) +
            ",\"sent\":" + count(p.sent) + ",\"received\":" + count(p.received) +
            ",\"lost\":" + count(p.lost);
    // An interval without echoes has no minimum, mean or maximum, so it gets null. This branch
    // closes only the point's brace, the other one closes rtt_ms and then the point.
    if (p.received == 0) {
      json += ",\"rtt_ms\":null}";
    } else {
      json += ",\"rtt_ms\":{\"min\":" + ms(static_cast<double>(p.rttMinNs)) +
              ",\"mean\":" + ms(p.rttMeanNs) + ",\"max\":" + ms(static_cast<double>(p.rttMaxNs)) +
              "}}";
    }
  }
  json += "]}";
  return json;
}

// Returns the text with its surrounding quotes. Bytes from 0x80 up are copied as they are, so the
// result is valid JSON only if the text is valid UTF-8.
std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      // The backslash just added escapes this character; both quote and backslash need it, or the
      // string would end early or swallow what follows.
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

}  // namespace linktest
