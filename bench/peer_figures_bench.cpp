// The per-peer figures and the rate history as the log takes its rows: the cost a datagram of
// the watcher beside the append alone (one peer, ten thousand peers, a flood from ever new ports
// past the bound), and the Peers window's sort of 100,000 peers. Capture all at 500,000
// datagrams a second has 2 us a datagram for everything; the figures' budget is 5 % of it,
// 100 ns.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "capture/datagram_log.h"
#include "capture/traffic_figures.h"
#include "peerswindow/peer_rows.h"

namespace {

constexpr std::int64_t kStart = 1'800'000'000'000'000'000;
const std::string kPayload(64, 'p');

capture::NewDatagram Row(std::uint64_t n, std::uint64_t peers) {
  capture::NewDatagram row;
  row.timeNs = kStart + static_cast<std::int64_t>(n) * 2'000;  // 500,000 a second
  row.length = 64;
  row.bytes = kPayload;
  const auto which = static_cast<std::uint32_t>(n % peers);
  // 10.x.y.z, a port each: as many addresses as asked for.
  row.peer = udp::NetAddress::Ipv4(0x0A | (which & 0xFFFFFF) << 8,
                                   static_cast<std::uint16_t>(1024 + which % 60000));
  row.local = udp::NetAddress::Ipv4(0x0100007F, 12345);
  return row;
}

// Arguments: peers, and 1 with the figures watching the log (0: the append alone).
void BM_AppendRow(benchmark::State& state) {
  const auto peers = static_cast<std::uint64_t>(state.range(0));
  const bool watched = state.range(1) != 0;
  capture::DatagramLog log(capture::kDefaultRowsKept);
  auto figures = std::make_unique<capture::TrafficFigures>();
  if (watched) log.SetWatcher(figures.get());
  std::uint64_t n = 0;
  for (auto _ : state) {
    log.Append(Row(n++, peers));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
  state.counters["peers_tracked"] = static_cast<double>(figures->peers.Size());
}
BENCHMARK(BM_AppendRow)
    ->ArgNames({"peers", "figures"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({16'000'000, 0})
    ->Args({16'000'000, 1});

void BM_SortPeers(benchmark::State& state) {
  capture::PeerStatistics peers;
  for (std::uint64_t n = 0; n < 100'000; ++n) {
    capture::NewDatagram row = Row(n, 100'000);
    // Counts that differ: a peer's datagrams by its number.
    for (std::uint64_t k = 0; k <= n % 7; ++k) peers.RowLogged(row);
  }
  peerswindow::PeerRows rows(peers);
  rows.SortBy(static_cast<capture::PeerColumn>(state.range(0)),
              peerswindow::SortOrder::kDescending);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rows.Sort(kStart + 1'000'000'000));
  }
  state.counters["peers"] = static_cast<double>(rows.Count());
}
BENCHMARK(BM_SortPeers)
    ->ArgName("column")
    ->Arg(static_cast<int>(capture::PeerColumn::kPeer))
    ->Arg(static_cast<int>(capture::PeerColumn::kInDatagrams))
    ->Arg(static_cast<int>(capture::PeerColumn::kRateNow))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
