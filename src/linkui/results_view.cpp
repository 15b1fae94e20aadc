/*
 * Turns the engine's figures into what the window draws: three blocks of padded text, and the
 * series and axes of a plot. The text blocks are built line by line through one helper, and a
 * made-up set of very wide figures can go through the same code to find the room they need. Times
 * arrive in nanoseconds and leave as seconds or milliseconds; round trips with nothing measured
 * behind them become a dash in the text and a gap in the plot.
 */
#include "linkui/results_view.h"

#include <cstdint>

#include "linktest/results_format.h"

namespace linkui {
namespace {

class Column {
 public:
  explicit Column(std::size_t nameWidth) : width_(nameWidth) {}
  Column& Line(std::string name, const std::string& value) {
    // The break goes before each line but the first, so the text does not end in a CR.
    if (!text_.empty()) text_ += '\r';
    // A name longer than the column still gets one blank after it: "Sent" is padded to 12, while
    // "Dropped by the system" (21) grows to 22 and pushes its value to the right.
    name.resize(std::max(width_, name.size() + 1), ' ');
    text_ += name + value;
    return *this;
  }
  std::string Text() const { return text_; }

 private:
  std::size_t width_;
  std::string text_;
};

double Seconds(linktest::Nanos ns) { return static_cast<double>(ns) / 1e9; }

}  // namespace

std::array<std::string, 3> ResultColumns(const linktest::LinkResults& r) {
  const auto count = [](std::uint64_t n) { return std::to_string(n); };
  Column counts(12);
  counts.Line("Sent", count(r.sent))
      .Line("Received", count(r.received))
      .Line("Lost", count(r.lost) + " (" + linktest::FixedText(r.lossPercent, 2) + " %)")
      .Line("Late", count(r.late))
      .Line("Duplicates", count(r.duplicates))
      .Line("Reordered", count(r.reordered))
      .Line("In flight", count(r.inFlight));
  // Datagrams lost before they were read may have been echoes; a clean run shows nothing more.
  if (r.systemDropped > 0) counts.Line("Dropped by the system", count(r.systemDropped));
  // STAMP toward a stateful reflector splits the loss by direction.
  if (r.lostForward && r.lostBackward) {
    counts.Line("Lost there", count(*r.lostForward)).Line("Lost back", count(*r.lostBackward));
  }

  Column rtt(16);
  // Without a single round trip there is no time to show, so each line gets "-" in place of a
  // figure.
  const bool any = r.rtt.count > 0;
  const auto ms = [any](double ns) {
    return any ? linktest::MillisecondsText(ns) + " ms" : std::string("-");
  };
  rtt.Line("Round trip min", ms(static_cast<double>(r.rtt.minNs)))
      .Line("Round trip mean", ms(r.rtt.meanNs))
      .Line("Median", ms(static_cast<double>(r.rtt.medianNs)))
      .Line("90th percentile", ms(static_cast<double>(r.rtt.p90Ns)))
      .Line("99th percentile", ms(static_cast<double>(r.rtt.p99Ns)))
      .Line("99.9th", ms(static_cast<double>(r.rtt.p99_9Ns)))
      .Line("99.99th", ms(static_cast<double>(r.rtt.p99_99Ns)))
      .Line("Round trip max", ms(static_cast<double>(r.rtt.maxNs)))
      .Line("Std deviation", ms(r.rtt.stddevNs))
      .Line("Jitter", ms(r.rtt.jitterNs));

  Column rates(14);
  rates.Line("Probes out", linktest::FixedText(r.probesOutPerSecond, 1) + " /s")
      .Line("Out", linktest::BitRateText(r.bytesOutPerSecond))
      .Line("Echoes back", linktest::FixedText(r.echoesBackPerSecond, 1) + " /s")
      .Line("Back", linktest::BitRateText(r.bytesBackPerSecond))
      .Line("Ignored", count(r.ignored))
      .Line("Send failures", count(r.sendFailures))
      .Line("Elapsed", linktest::FixedText(Seconds(r.elapsedNs), 1) + " s");
  // One-way delays (medians) only where both ends said their clocks are synchronised.
  if (r.forward.count > 0) {
    // The forward count alone decides for both lines, so backward has to be filled whenever
    // forward is.
    rates
        .Line("There (sync)",
              linktest::MillisecondsText(static_cast<double>(r.forward.medianNs)) + " ms")
        .Line("Back (sync)",
              linktest::MillisecondsText(static_cast<double>(r.backward.medianNs)) + " ms");
  }
  return {counts.Text(), rtt.Text(), rates.Text()};
}

// The nonzero drop count, both split losses and the forward count also switch on the optional
// lines of ResultColumns, and the nonzero rtt.count keeps the times from showing as "-".
linktest::LinkResults WidestResults() {
  constexpr std::uint64_t kCount = 4'294'967'295;
  constexpr std::int64_t kRoundTripNs = 99'999'999'000;  // 99999.999 ms
  linktest::LinkResults r;
  r.state = linktest::RunState::kFinished;
  r.sent = r.received = r.lost = r.late = r.duplicates = r.reordered = r.inFlight = kCount;
  r.ignored = r.sendFailures = r.systemDropped = kCount;
  r.lostForward = r.lostBackward = kCount;
  r.lossPercent = 100;
  linktest::RttFigures rtt;
  rtt.count = kCount;
  rtt.minNs = rtt.medianNs = rtt.p90Ns = rtt.p99Ns = rtt.p99_9Ns = rtt.p99_99Ns = rtt.maxNs =
      kRoundTripNs;
  rtt.meanNs = rtt.stddevNs = rtt.jitterNs = static_cast<double>(kRoundTripNs);
  r.rtt = r.forward = r.backward = rtt;
  r.probesOutPerSecond = r.echoesBackPerSecond = 9'999'999.9;
  r.bytesOutPerSecond = r.bytesBackPerSecond = 999.9e9 / 8;  // "999.9 Gbit/s"
  r.elapsedNs = 9'999'999'900'000'000;                       // "9999999.9 s"
  return r;
}

std::vector<forms::PlotSeries> PlotSeriesOf(std::span<const linktest::SeriesPoint> series) {
  forms::PlotSeries mean{
      kMeanSeries, forms::PlotAxis::Left, forms::PlotStyle::Line, forms::Color::Rgb(0, 0, 192), {}};
  forms::PlotSeries max{kMaxSeries,
                        forms::PlotAxis::Left,
                        forms::PlotStyle::Line,
                        forms::Color::Rgb(128, 160, 224),
                        {}};
  forms::PlotSeries loss{kLossSeries,
                         forms::PlotAxis::Right,
                         forms::PlotStyle::Area,
                         forms::Color::Rgb(208, 32, 32),
                         {}};
  for (const linktest::SeriesPoint& p : series) {
    // A point starting at 2 s and lasting 1 s is drawn at 2.5 s.
    const double x = Seconds(p.start + p.length / 2);
    // An interval with no echo in time has no round trip; a point at 0 ms would look like a very
    // fast one.
    if (p.received > 0) {
      mean.points.push_back({x, p.rttMeanNs / 1e6});
      max.points.push_back({x, static_cast<double>(p.rttMaxNs) / 1e6});
    }
    // With 997 received and 3 lost, 1000 are decided and the share is 0.3 %. The test against zero
    // keeps 0 / 0, a NaN, out of the plot.
    const std::uint64_t decided = p.received + p.lost;
    if (decided > 0) {
      loss.points.push_back(
          {x, 100.0 * static_cast<double>(p.lost) / static_cast<double>(decided)});
    }
  }
  return {std::move(max), std::move(mean), std::move(loss)};
}

forms::PlotAxes PlotAxesOf(const std::vector<forms::PlotSeries>& series) {
  forms::PlotAxes axes{"Time (s)", "Round trip (ms)", "Lost (%)", std::nullopt, std::nullopt};
  for (const forms::PlotSeries& s : series) {
    if (s.axis != forms::PlotAxis::Right) continue;
    for (const forms::PlotPoint& p : s.points) {
      // One point is enough: a loss of 60 % fixes the top at 100, while exactly 50 % leaves
      // rightTop unset.
      if (p.y > 50) axes.rightTop = 100.0;
    }
  }
  return axes;
}

}  // namespace linkui
