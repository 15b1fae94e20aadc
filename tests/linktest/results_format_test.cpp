/*
 * Checks the text and the JSON that are made from a LinkResults, most of it character for
 * character, and the two number writers beneath them. No test runs a link: each fills in the
 * figures by hand, so the output is the same on every run and shows formatting alone. Most start
 * from the same finished run and change only the fields they are about; the others start from an
 * empty result to see what is left out or null. A change of wording, key order or number of
 * decimals has to be made in the expected strings too.
 */
#include "linktest/results_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <limits>
#include <string>

namespace linktest {
namespace {

// The figures agree with each other, as a real run's would: 9990 received and 10 lost make 10000
// sent, 10 of 10000 is 0.1 %, and 999.2 echoes/s of 64 bytes are 63948.8 bytes/s. Fields not set
// here keep their defaults, which the expected strings show as 0, null or an empty list. Each call
// returns a new object, so a test may change its own.
LinkResults Finished() {
  LinkResults r;
  r.state = RunState::kFinished;
  r.runId = 0x00c0ffee;
  r.settings = {.probesPerSecond = 1000, .size = 64, .count = 10000, .timeout = kSecond};
  r.labels = {
      .peer = "[::1]:7500", .local = "[::1]:40123", .started = "2026-12-22T07:47:36.662123+01:00"};
  // Not a round number, so that the precisions differ visibly: the text has 10.000 s, the JSON
  // 10.000123.
  r.elapsedNs = 10'000'123'456;
  r.sendingNs = 10 * kSecond;
  r.sent = 10000;
  r.received = 9990;
  r.lost = 10;
  r.late = 1;
  r.duplicates = 1;
  r.reordered = 2;
  r.lossPercent = 0.1;
  r.ignored = 3;
  r.rtt = {.count = 9990,
           .minNs = 31'250,
           .meanNs = 45'500.4,
           .medianNs = 43'000,
           .p90Ns = 61'000,
           .p99Ns = 90'000,
           .p99_9Ns = 150'000,
           .p99_99Ns = 2'000'000,
           .maxNs = 2'210'000,
           .stddevNs = 22'000.5,
           .jitterNs = 5'125,
           .buckets = {}};
  // One time for each kind of place in the histogram: 45 us is under the first bound of 0.05 ms,
  // 1,000,001 ns is just past 1 ms and so counts from the 2 ms bound on, and 6 s is above the last
  // bound of 5000 ms and appears only in the final count. The formatter takes these counts as they
  // are; they need not add up to rtt.count.
  r.rtt.buckets.Add(45'000);
  r.rtt.buckets.Add(1'000'001);
  r.rtt.buckets.Add(6 * kSecond);
  r.probesOutPerSecond = 1000;
  r.echoesBackPerSecond = 999.2;
  r.bytesOutPerSecond = 64000;
  r.bytesBackPerSecond = 63948.8;
  return r;
}

TEST(ResultsFormat, TextForTheClipboard) {
  // Times are rounded from nanoseconds to three decimals of a millisecond, so a mean of 45,500.4
  // ns reads 0.046. Byte rates are turned into bits: 63948.8 * 8 = 511,590.4 bit/s, written as
  // 511.6 kbit/s. A count of one takes the singular, as in "1 duplicate".
  EXPECT_EQ(ResultsText(Finished()),
            "Link test 00c0ffee: finished, 10.000 s\n"
            "Settings: 1000 probes/s, 64 bytes, count 10000, timeout 1000 ms\n"
            "Peer: [::1]:7500; local: [::1]:40123; started: 2026-12-22T07:47:36.662123+01:00\n"
            "Probes: 10000 sent, 9990 received, 10 lost (0.10 %), 1 late, 1 duplicate, "
            "2 reordered, 0 in flight\n"
            "Round trip (ms): min 0.031, mean 0.046, median 0.043, p99 0.090, max 2.210, "
            "jitter 0.005\n"
            "Percentiles (ms): p90 0.061, p99.9 0.150, p99.99 2.000, stddev 0.022\n"
            "Out: 1000.0 probes/s, 512.0 kbit/s; back: 999.2 echoes/s, 511.6 kbit/s\n"
            "Not counted: 3 ignored datagrams, 0 send failures, 0 skipped slots\n");
}

// What was lost before it was read ends the last line, each only once it is not 0, and is in the
// JSON always.
TEST(ResultsFormat, DropsBeforeReadingEndTheTextAndAreInTheJson) {
  struct Case {
    std::uint64_t system, log;
    const char* tail;
  };
  const Case cases[] = {
      {0, 0, "0 skipped slots\n"},
      {5, 0, "0 skipped slots, 5 dropped by the system\n"},
      {0, 2, "0 skipped slots, 2 dropped by the log\n"},
      {99744, 7, "0 skipped slots, 99744 dropped by the system, 7 dropped by the log\n"},
  };
  for (const Case& c : cases) {
    LinkResults r = Finished();
    r.systemDropped = c.system;
    r.logDropped = c.log;
    const std::string text = ResultsText(r);
    const std::string tail = c.tail;
    // Must stop the test here: with a text shorter than the tail the unsigned subtraction below
    // would wrap, and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string json = ResultsJson(r, {});
    // The neighbouring keys are part of the search, so this also holds the two counters to their
    // place between "skipped" and "lost_forward".
    EXPECT_NE(json.find("\"skipped\":0,\"system_dropped\":" + std::to_string(c.system) +
                        ",\"log_dropped\":" + std::to_string(c.log) + ",\"lost_forward\""),
              std::string::npos)
        << json;
  }
}

// Figures that are no finite number (the engine makes none, but nothing else stops them): JSON
// has no such numbers, so they are null there; the texts say n/a or inf.
TEST(ResultsFormat, FiguresThatAreNoFiniteNumberAreNullInTheJsonAndReadableInTheText) {
  struct Case {
    double value;
    const char* json;
    const char* text;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN is tried with both signs because a sign on it means nothing and must not reach the text,
  // while the sign of an infinity must.
  for (const Case& c : {Case{nan, "null", "n/a"}, Case{-nan, "null", "n/a"},
                        Case{inf, "null", "inf"}, Case{-inf, "null", "-inf"}}) {
    EXPECT_EQ(JsonNumber(c.value, 3), c.json);
    EXPECT_EQ(FixedText(c.value, 3), c.text);
    LinkResults r = Finished();
    r.lossPercent = c.value;
    r.rtt.meanNs = c.value;
    r.probesOutPerSecond = c.value;
    r.settings.probesPerSecond = c.value;
    const std::string json = ResultsJson(r, {});
    EXPECT_NE(json.find("\"loss_percent\":null,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"mean\":null,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"probes_out_per_second\":null,"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"probes_per_second\":null,"), std::string::npos) << json;
    // Searches the whole document, keys and labels included, so a new key containing "nan" or
    // "inf" would fail here although its number is fine.
    EXPECT_EQ(json.find("nan"), std::string::npos) << json;
    EXPECT_EQ(json.find("inf"), std::string::npos) << json;
    const std::string text = ResultsText(r);
    EXPECT_NE(text.find(std::string("lost (") + c.text + " %)"), std::string::npos) << text;
  }
  // The largest finite double has all its 309 digits, not a cut-off buffer.
  EXPECT_EQ(FixedText(1e308, 1).size(), 311u);
  // The 311 characters above are 309 digits, the point and one decimal. For finite values both
  // writers must agree.
  EXPECT_EQ(JsonNumber(1e308, 1), FixedText(1e308, 1));
}

// A default result gives a single line whatever else it holds. Once running, lines without content
// are left out: no Peer line while the labels are empty, no Percentiles line before an echo. A
// count of 0 is explained as "until stopped", a rate of 0.5 keeps its decimal where 1000 has none,
// and small rates are in bit/s instead of kbit/s.
TEST(ResultsFormat, TextBeforeTheFirstEchoAndBeforeAnyRun) {
  LinkResults r;
  EXPECT_EQ(ResultsText(r), "Link test: not started\n");
  r.state = RunState::kRunning;
  r.runId = 1;
  r.settings = {.probesPerSecond = 0.5, .size = 47, .count = 0, .timeout = 250 * kMillisecond};
  r.sent = 1;
  r.inFlight = 1;
  EXPECT_EQ(ResultsText(r),
            "Link test 00000001: running, 0.000 s\n"
            "Settings: 0.5 probes/s, 47 bytes, count 0 (until stopped), timeout 250 ms\n"
            "Probes: 1 sent, 0 received, 0 lost (0.00 %), 0 late, 0 duplicates, 0 reordered, "
            "1 in flight\n"
            "Round trip (ms): no echo yet\n"
            "Out: 0.0 probes/s, 0.0 bit/s; back: 0.0 echoes/s, 0.0 bit/s\n"
            "Not counted: 0 ignored datagrams, 0 send failures, 0 skipped slots\n");
}

TEST(ResultsFormat, JsonWithTheSeries) {
  // The second interval has probes but no echo, so its rtt_ms must be null and not an object of
  // zeros, which would read as a measured time of 0.
  const SeriesPoint points[] = {
      {.start = 0,
       .length = 100 * kMillisecond,
       .sent = 100,
       .received = 99,
       .lost = 1,
       .rttMinNs = 31'250,
       .rttMeanNs = 40'000,
       .rttMaxNs = 90'000},
      {.start = 100 * kMillisecond, .length = 100 * kMillisecond, .sent = 100},
  };
  // Compared as one string, so key order and the absence of spaces count too. Times have six
  // decimals of a millisecond, enough to keep whole nanoseconds: 31,250 ns is 0.031250. The
  // histogram has 16 bounds but 17 cumulative counts, the last one taking in the times above every
  // bound.
  EXPECT_EQ(ResultsJson(Finished(), points),
            "{\"run_id\":\"00c0ffee\",\"state\":\"finished\","
            "\"settings\":{\"probes_per_second\":1000,\"size\":64,\"count\":10000,"
            "\"timeout_ms\":1000.000000,\"probe\":\"pellow\",\"reflector\":null,"
            "\"duration_s\":0.000000,\"warmup\":0,\"dscp\":0},"
            "\"peer\":\"[::1]:7500\",\"local\":\"[::1]:40123\","
            "\"started\":\"2026-12-22T07:47:36.662123+01:00\","
            "\"elapsed_s\":10.000123,\"sending_s\":10.000000,"
            "\"sent\":10000,\"received\":9990,\"lost\":10,\"loss_percent\":0.1000,\"late\":1,"
            "\"duplicates\":1,\"reordered\":2,\"in_flight\":0,\"ignored\":3,\"send_failures\":0,"
            "\"skipped\":0,\"system_dropped\":0,\"log_dropped\":0,"
            "\"lost_forward\":null,\"lost_backward\":null,"
            "\"rtt_ms\":{\"count\":9990,\"min\":0.031250,\"mean\":0.045500,\"median\":0.043000,"
            "\"p90\":0.061000,\"p99\":0.090000,\"p99_9\":0.150000,\"p99_99\":2.000000,"
            "\"max\":2.210000,\"stddev\":0.022000,\"jitter\":0.005125},"
            "\"rtt_histogram\":{\"le_ms\":[0.05,0.1,0.2,0.5,1,2,5,10,20,50,100,200,500,1000,"
            "2000,5000],\"cumulative\":[1,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,3]},"
            "\"one_way_ms\":null,\"dscp_back\":[],"
            "\"probes_out_per_second\":1000.000,\"echoes_back_per_second\":999.200,"
            "\"bytes_out_per_second\":64000.000,\"bytes_back_per_second\":63948.800,"
            "\"series\":[{\"start_s\":0.000000,\"length_s\":0.100000,\"sent\":100,"
            "\"received\":99,\"lost\":1,\"rtt_ms\":{\"min\":0.031250,\"mean\":0.040000,"
            "\"max\":0.090000}},{\"start_s\":0.100000,\"length_s\":0.100000,\"sent\":100,"
            "\"received\":0,\"lost\":0,\"rtt_ms\":null}]}");
}

TEST(ResultsFormat, ARunThatEndedWithoutAnEchoSaysSoAndUnknownLabelsAreNull) {
  LinkResults r;
  r.state = RunState::kFinished;
  r.runId = 2;
  r.settings = {.probesPerSecond = 10, .size = 64, .count = 3, .timeout = kSecond};
  // An empty label means unknown: the text drops "local" together with its separator, and the JSON
  // writes null instead of an empty string.
  r.labels = {.peer = "10.0.0.1:9", .local = "", .started = "2027-01-02T22:40:00.000001+00:00"};
  r.sent = r.lost = 3;
  r.lossPercent = 100;
  const std::string text = ResultsText(r);
  EXPECT_NE(text.find("\nPeer: 10.0.0.1:9; started: 2027-01-02T22:40:00.000001+00:00\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nRound trip (ms): no echoes\n"), std::string::npos) << text;
  const std::string json = ResultsJson(r, {});
  EXPECT_NE(json.find("\"peer\":\"10.0.0.1:9\",\"local\":null,"), std::string::npos) << json;
  // Without echoes the figures are null, yet the histogram stays with all its bounds and 17 zeros,
  // so a reader finds the same shape in each result.
  EXPECT_NE(json.find("\"rtt_ms\":null,\"rtt_histogram\":{\"le_ms\":[0.05,"), std::string::npos);
  EXPECT_NE(json.find("\"cumulative\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}"), std::string::npos);
  // The figures are unchanged; the state alone decides between "no echoes", which is final, and
  // "no echo yet".
  r.state = RunState::kDraining;
  EXPECT_NE(ResultsText(r).find("no echo yet"), std::string::npos) << "more may still come";
}

// Figures are written digit for digit as the C++ library's fixed conversion writes them, ties
// and the smallest and largest values too.
TEST(ResultsFormat, FixedTextIsTheCppLibrarysFixedConversion) {
  // Chosen for where rounding goes wrong: 0.125 is an exact tie at two decimals and becomes 0.12,
  // to the even digit; 2.675 is stored slightly below its decimal value and becomes 2.67; 99.995
  // at one decimal carries into a new digit, 100.0. Negative zero keeps its sign.
  const double values[] = {0.0,    -0.0,       1.0,       -1.0,   7.0,  1000.0, 123456789.0,
                           1e14,   -1e14,      1e15,      1e20,   0.5,  -0.25,  2.675,
                           1e-7,   1.0 / 3,    0.125,     0.375,  2.5,  -2.5,   1.5,
                           99.995, 9999999.95, 100.0 / 7, 5e-324, 1e300};
  for (const double value : values) {
    for (int decimals = 0; decimals <= 6; ++decimals) {
      // The longest output is 1e300 with six decimals: 301 digits, the point and 6 more, 308
      // characters. It fits, so the error code need not be looked at; a larger value or more
      // decimals needs this sum done again.
      char buffer[400];
      const auto general =
          std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
      // to_chars writes no terminating zero, so the string is built from the start and the end
      // pointer.
      EXPECT_EQ(FixedText(value, decimals), std::string(buffer, general.ptr))
          << value << " with " << decimals << " decimals";
    }
  }
}

}  // namespace
}  // namespace linktest
