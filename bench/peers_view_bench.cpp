// The Peers window in the real Qt view (offscreen) over 100,000 peers: a page scrolled by key,
// a click on a column's head that sorts them all, and the refresh a following window makes twice
// a second, each timed to its repaint. Budgets: 16 ms for the scroll, 100 ms for the sort.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <string>

#include "capture/peer_statistics.h"
#include "peerswindow/peers_window.h"
#include "platform/qt/qt_view.h"
#include "settings/placement.h"

namespace {

constexpr std::uint64_t kPeers = 100'000;
constexpr std::int64_t kStart = 1'800'000'000'000'000'000;

class ShownPeers {
 public:
  ShownPeers() {
    const std::string payload(64, 'p');
    capture::NewDatagram row;
    row.length = 64;
    row.bytes = payload;
    for (std::uint64_t n = 0; n < kPeers; ++n) {
      const auto which = static_cast<std::uint32_t>(n);
      row.peer = udp::NetAddress::Ipv4(0x0A | (which & 0xFFFFFF) << 8, 5000);
      for (std::uint64_t k = 0; k <= n % 5; ++k) {
        row.timeNs = kStart + static_cast<std::int64_t>(n * 10 + k) * 1'000;
        peers.RowLogged(row);
      }
    }
    window.Open();
    QApplication::processEvents();
    table = dynamic_cast<QTableView*>(view.WidgetOf(window.Table()));
    Paint();
  }
  void Paint() {
    QApplication::processEvents();
    table->viewport()->repaint();
  }

  qtview::QtView view;
  capture::PeerStatistics peers;
  settings::Placement placement;
  peerswindow::PeersWindow window{
      view.System(),
      peers,
      placement,
      std::nullopt,
      text::RegionalSettings::UsEnglish(),
      peerswindow::PeersHost{.Now = [] { return kStart + 2'000'000'000; },
                             .SaveFolder = [] { return std::string(); },
                             .FilterLog = [](const std::string&) {}}};
  QTableView* table = nullptr;
};

ShownPeers& Shown() {
  static auto* shown = new ShownPeers;  // built once for every benchmark
  return *shown;
}

void BM_PeersPageScroll(benchmark::State& state) {
  ShownPeers& shown = Shown();
  shown.window.Table().SetCurrentRow(static_cast<int>(kPeers / 2));
  shown.Paint();
  bool down = true;
  for (auto _ : state) {
    QTest::keyClick(shown.table, down ? Qt::Key_PageDown : Qt::Key_PageUp);
    shown.Paint();
    down = !down;
  }
}
BENCHMARK(BM_PeersPageScroll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeersSortByHeadClick(benchmark::State& state) {
  ShownPeers& shown = Shown();
  const int section = static_cast<int>(state.range(0));
  QHeaderView* head = shown.table->horizontalHeader();
  for (auto _ : state) {
    const QPoint at(head->sectionViewportPosition(section) + head->sectionSize(section) / 2,
                    head->height() / 2);
    QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, at);
    shown.Paint();
  }
  if (shown.window.Rows().SortColumn() != static_cast<capture::PeerColumn>(section)) {
    state.SkipWithError("the click did not sort");
  }
}
BENCHMARK(BM_PeersSortByHeadClick)
    ->ArgName("column")
    ->Arg(static_cast<int>(capture::PeerColumn::kPeer))
    ->Arg(static_cast<int>(capture::PeerColumn::kInBytes))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PeersRefresh(benchmark::State& state) {
  ShownPeers& shown = Shown();
  for (auto _ : state) {
    shown.window.Refresh();
    shown.Paint();
  }
}
BENCHMARK(BM_PeersRefresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
