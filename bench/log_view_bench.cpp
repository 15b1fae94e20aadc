// The log window in the real Qt view (offscreen) over a log of 1,000,000 rows of 64 bytes:
// a page scrolled by key, a wheel step, a jump to the end, and one refresh of a following window
// while the full ring takes 10,000 new rows (a tenth of a second of a 100,000/s flood), each timed
// to its repaint. The budget for each is one frame, 16 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <string>

#include "capture/datagram_log.h"
#include "logwindow/log_window.h"
#include "platform/qt/qt_view.h"
#include "settings/placement.h"

namespace {

constexpr std::size_t kRows = 1'000'000;
constexpr std::size_t kPayload = 64;
constexpr std::int64_t kStart = 1'766'386'056'000'000'000;

class ShownLog {
 public:
  ShownLog() {
    Append(kRows);
    window.Open();
    QApplication::processEvents();
    table = dynamic_cast<QTableView*>(view.WidgetOf(window.Rows()));
    Paint();
  }

  void Append(std::size_t rows) {
    capture::NewDatagram datagram;
    datagram.peer = udp::NetAddress::Ipv4(0x0100007F, 40000);
    datagram.local = udp::NetAddress::Ipv4(0x0100007F, 12345);
    datagram.length = kPayload;
    for (std::size_t n = 0; n < rows; ++n) {
      payload[n % kPayload] = static_cast<char>('a' + n % 26);
      ++time_;
      datagram.timeNs = NowNs();
      datagram.bytes = payload;
      log.Append(datagram);
    }
  }
  // The time of the newest row: the rate is the flood's.
  std::int64_t NowNs() const { return kStart + static_cast<std::int64_t>(time_) * 10'000; }
  // What the screen shows once the event loop has run: the table's rows painted now.
  void Paint() {
    QApplication::processEvents();
    table->viewport()->repaint();
  }
  void Key(int key) {
    QTest::keyClick(table, static_cast<Qt::Key>(key));
    Paint();
  }

  qtview::QtView view;
  capture::DatagramLog log{kRows};
  settings::Placement placement;
  logwindow::LogWindow window{
      view.System(), log, placement, text::RegionalSettings::UsEnglish(),
      logwindow::LogHost{.CaptureAll = [] { return false; },
                         .SetCaptureAll = [](bool) { return settings::FileResult(); },
                         .SetRowsKept = [](std::size_t) { return settings::FileResult(); },
                         .Now = [this] { return NowNs(); },
                         .SaveFolder = [] { return std::string("/tmp/"); },
                         .Reach = [] { return std::string(); }}};
  QTableView* table = nullptr;

 private:
  std::string payload = std::string(kPayload, 'p');
  std::uint64_t time_ = 0;
};

ShownLog& Shown() {
  static auto* shown = new ShownLog;  // one million rows, built once for every benchmark
  return *shown;
}

void BM_PageScroll(benchmark::State& state) {
  ShownLog& shown = Shown();
  shown.window.Rows().SetCurrentRow(static_cast<int>(kRows / 2));
  shown.Paint();
  bool down = true;
  for (auto _ : state) {
    shown.Key(down ? Qt::Key_PageDown : Qt::Key_PageUp);
    down = !down;
  }
}
BENCHMARK(BM_PageScroll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WheelStep(benchmark::State& state) {
  ShownLog& shown = Shown();
  shown.window.Rows().SetCurrentRow(static_cast<int>(kRows / 2));
  shown.Paint();
  QWidget* viewport = shown.table->viewport();
  int step = -120;
  for (auto _ : state) {
    QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, step),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    shown.Paint();
    step = -step;
  }
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JumpToEnd(benchmark::State& state) {
  ShownLog& shown = Shown();
  for (auto _ : state) {
    state.PauseTiming();
    shown.Key(Qt::Key_Home);
    state.ResumeTiming();
    shown.Key(Qt::Key_End);
  }
  if (shown.window.Rows().CurrentRow() != static_cast<int>(kRows) - 1) {
    state.SkipWithError("End did not reach the last row");
  }
}
BENCHMARK(BM_JumpToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FollowingRefreshOfAFullRing(benchmark::State& state) {
  ShownLog& shown = Shown();
  shown.Key(Qt::Key_End);  // following again
  const auto rows = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    shown.Append(rows);
    state.ResumeTiming();
    shown.window.Refresh();
    shown.Paint();
  }
  if (!shown.window.Following() || shown.window.Rows().RowCount() != static_cast<int>(kRows)) {
    state.SkipWithError("the window did not follow the full ring");
  }
  state.counters["rows_per_refresh"] = static_cast<double>(rows);
}
BENCHMARK(BM_FollowingRefreshOfAFullRing)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
