// The traffic log's costs: resident memory per kept row (64-byte payloads, 1,000,000 rows; the
// budget is the payload + 32 bytes with one peer, the payload + 64 with every row from a peer of
// its own), appending, the filter catching up with a million rows, and
// saving them as .pcap and .csv.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "capture/datagram_log.h"
#include "capture/log_files.h"
#include "capture/row_filter.h"

namespace {

constexpr std::size_t kPayload = 64;
constexpr std::size_t kRows = 1'000'000;

// The second field of statm is the resident set in pages, hence the multiplication by the page
// size. If the file cannot be read, both counts stay 0 and so does the result.
std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Addresses are given with the first octet in the lowest byte, so 0x0100007F is 127.0.0.1.
capture::NewDatagram Datagram(const std::string& bytes, std::int64_t timeNs, std::uint16_t port) {
  capture::NewDatagram datagram;
  datagram.timeNs = timeNs;
  datagram.length = static_cast<std::uint32_t>(bytes.size());
  datagram.peer = udp::NetAddress::Ipv4(0x0100007F, port);
  datagram.local = udp::NetAddress::Ipv4(0x0100007F, 12345);
  datagram.bytes = bytes;
  return datagram;
}

// Changes one byte per row, so consecutive payloads differ without being rebuilt: row 65 writes
// 'A' at index 1. Times step by 1000 ns, and each row has the same peer. Neighbouring bytes never
// hold two E's in a row, so no payload contains the NEEDLE that the filter benchmark looks for.
void Fill(capture::DatagramLog& log, std::size_t rows) {
  std::string bytes(kPayload, 'p');
  for (std::size_t n = 0; n < rows; ++n) {
    bytes[n % kPayload] = static_cast<char>(n);
    log.Append(Datagram(bytes, static_cast<std::int64_t>(n) * 1000, 40000));
  }
}

void BM_ResidentPerRow(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t before = ResidentBytes();
    capture::DatagramLog log(kRows);
    Fill(log, kRows);
    const std::size_t after = ResidentBytes();
    const double perRow = static_cast<double>(after - before) / static_cast<double>(kRows);
    state.counters["resident_per_row"] = perRow;
    state.counters["budget_per_row"] = static_cast<double>(kPayload + 32);
    state.counters["payload"] = static_cast<double>(kPayload);
    benchmark::DoNotOptimize(log.Kept());
  }
}
// One iteration only: in a second, the allocator could reuse pages freed by the first log, and the
// growth in resident memory would come out too small.
BENCHMARK(BM_ResidentPerRow)->Iterations(1)->Unit(benchmark::kMillisecond);

// A million rows, each from a peer of its own (16 hosts, every port): the peer table's share.
void BM_ResidentPerRowDistinctPeers(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t before = ResidentBytes();
    capture::DatagramLog log(kRows, capture::kMostMemoryKeptMb);
    std::string bytes(kPayload, 'p');
    for (std::size_t n = 0; n < kRows; ++n) {
      bytes[n % kPayload] = static_cast<char>(n);
      capture::NewDatagram datagram = Datagram(bytes, static_cast<std::int64_t>(n) * 1000, 0);
      datagram.peer = udp::NetAddress::Ipv4(static_cast<std::uint32_t>(0x0A | (n >> 16) << 24),
                                            static_cast<std::uint16_t>(n & 0xFFFF));
      log.Append(datagram);
    }
    const std::size_t after = ResidentBytes();
    state.counters["resident_per_row"] =
        static_cast<double>(after - before) / static_cast<double>(kRows);
    state.counters["budget_per_row"] = static_cast<double>(kPayload + 64);
    state.counters["peers"] = static_cast<double>(log.Peers().Size());
    benchmark::DoNotOptimize(log.Kept());
  }
}
BENCHMARK(BM_ResidentPerRowDistinctPeers)->Iterations(1)->Unit(benchmark::kMillisecond);

// The log outlives the iterations, so rows accumulate in it. Building each datagram is part of the
// measured time.
void BM_Append(benchmark::State& state) {
  capture::DatagramLog log(kRows);
  const std::string bytes(kPayload, 'a');
  std::int64_t n = 0;
  for (auto _ : state) log.Append(Datagram(bytes, ++n, 40000));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Append);

void BM_FilterCatchesUpWithAMillionRows(benchmark::State& state) {
  capture::DatagramLog log(kRows);
  Fill(log, kRows);
  for (auto _ : state) {
    // A new filter each time, so that each iteration starts from the first row instead of one
    // already caught up.
    capture::RowFilter filter(capture::RowCriteria::Text("NEEDLE"));
    filter.Update(log);
    benchmark::DoNotOptimize(filter.Size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
}
BENCHMARK(BM_FilterCatchesUpWithAMillionRows)->Unit(benchmark::kMillisecond);

// The random number keeps runs that share the temporary folder from writing to the same file.
std::string TemporaryPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("pellow-bench-" + std::to_string(std::random_device{}()) + name))
      .string();
}

void BM_SaveAMillionRows(benchmark::State& state) {
  capture::DatagramLog log(kRows);
  Fill(log, kRows);
  // The registered arguments choose the format: 0 saves .pcap, 1 saves .csv.
  const bool pcap = state.range(0) == 0;
  const std::string path = TemporaryPath(pcap ? ".pcap" : ".csv");
  for (auto _ : state) {
    const capture::WriteResult result =
        pcap ? capture::SavePcap(path, log) : capture::SaveCsv(path, log);
    // An error ends the loop after this iteration, but the code below it still runs, so a partly
    // written file is removed too.
    if (!result.Ok()) state.SkipWithError(result.Text().c_str());
  }
  state.SetLabel(pcap ? "pcap" : "csv");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRows));
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveAMillionRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
