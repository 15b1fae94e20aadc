// Opening a capture of 1,000,000 datagrams (or the count given) as the log window's File > Open
// does, into a log that keeps them all with their per-peer figures and rates, beside `tshark -r`
// reading the same file. The file is written first, as the log saves one: raw IP, 64-byte
// datagrams from 1,000 peers. Prints each time; the budget for the open is 1 s.
//
// Usage: capture_open_bench [datagrams] [folder]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "capture/capture_file_reader.h"
#include "capture/datagram_log.h"
#include "capture/traffic_figures.h"
#include "synthetic_capture.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t datagrams = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const std::string path = (folder / "pellow-open-bench.pcap").string();
  {
    const capture::WriteResult written = bench::WriteSyntheticCapture(path, datagrams, 1000);
    if (!written.Ok()) {
      std::fprintf(stderr, "%s\n", written.Text().c_str());
      return 1;
    }
  }
  std::printf("capture of %zu datagrams: %.1f MB\n", datagrams,
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);
  for (int round = 1; round <= 3; ++round) {
    capture::DatagramLog log;
    capture::TrafficFigures figures;
    log.SetWatcher(&figures);
    const auto start = std::chrono::steady_clock::now();
    const capture::FileReadResult read = capture::ReadCaptureFile(path, log);
    const double seconds = SecondsSince(start);
    if (!read.ok) {
      std::fprintf(stderr, "%s\n", read.fault.c_str());
      return 1;
    }
    std::printf("round %d: opened %zu rows, %zu peers in %.3f s\n", round, log.Kept(),
                figures.peers.Size(), seconds);
  }
  const std::string tshark = "tshark -r '" + path + "' -T fields -e udp.length > /dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(tshark.c_str());
  std::printf("tshark -r (fields): %.3f s%s\n", SecondsSince(start),
              status == 0 ? "" : " (failed: is tshark installed?)");
  std::filesystem::remove(path);
  return 0;
}
