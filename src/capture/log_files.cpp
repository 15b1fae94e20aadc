#include "capture/log_files.h"

#include <pcap/pcap.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>

#include "capture/packet_synthesis.h"
#include "capture/replacement_file.h"
#include "capture/row_text.h"

namespace capture {
namespace {

constexpr int kSnapLength = 65535;
constexpr const char* kLineEnd = "\r\n";

// Calls visit for each kept row of the selection: all rows when sequences is null.
void ForEachRow(const DatagramLog& log, const std::span<const std::uint64_t>* sequences,
                const std::function<void(const LoggedDatagram&)>& visit) {
  if (sequences == nullptr) {
    for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) visit(log.Row(s));
    return;
  }
  for (const std::uint64_t s : *sequences) {
    if (s >= log.FirstSequence() && s < log.EndSequence()) visit(log.Row(s));
  }
}

WriteResult Failure(const std::string& path, int error) {
  return WriteResult::Failed("Could Not Save " + path + ".", error);
}

struct PcapCloser {
  void operator()(pcap_t* pcap) const { pcap_close(pcap); }
};

WriteResult WritePcap(const std::string& path, const DatagramLog& log,
                      const std::span<const std::uint64_t>* sequences) {
  int error = 0;
  const auto file = ReplacementFile::Create(path, error);
  if (!file) return Failure(path, error);
  const std::unique_ptr<pcap_t, PcapCloser> pcap(pcap_open_dead(DLT_RAW, kSnapLength));
  if (!pcap) return Failure(path, ENOMEM);
  // The dumper writes to the replacement's stream and is that stream (libpcap hands the FILE
  // back as its dumper); the replacement closes it, so pcap_dump_close is never called.
  pcap_dumper_t* dumper = pcap_dump_fopen(pcap.get(), file->Stream());
  if (dumper == nullptr) return Failure(path, EIO);
  ForEachRow(log, sequences, [&](const LoggedDatagram& row) {
    if (row.status == RowStatus::kFailed) return;
    const SynthesizedPacket packet = SynthesizePacket(row);
    pcap_pkthdr header{};
    std::int64_t seconds = row.timeNs / 1'000'000'000;
    std::int64_t nanoseconds = row.timeNs % 1'000'000'000;
    if (nanoseconds < 0) {
      nanoseconds += 1'000'000'000;
      --seconds;
    }
    header.ts.tv_sec = static_cast<time_t>(seconds);
    header.ts.tv_usec = static_cast<suseconds_t>(nanoseconds / 1000);
    header.caplen = static_cast<bpf_u_int32>(packet.bytes.size());
    header.len = packet.wireLength;
    pcap_dump(reinterpret_cast<u_char*>(dumper), &header,
              reinterpret_cast<const u_char*>(packet.bytes.data()));
  });
  if (!file->Commit(error)) return Failure(path, error);
  return WriteResult::Done();
}

WriteResult WriteCsv(const std::string& path, const DatagramLog& log,
                     const std::span<const std::uint64_t>* sequences) {
  int error = 0;
  const auto file = ReplacementFile::Create(path, error);
  if (!file) return Failure(path, error);
  std::FILE* stream = file->Stream();
  std::string line(CsvHeader());
  line += kLineEnd;
  std::fwrite(line.data(), 1, line.size(), stream);
  IsoTimeFormatter times;
  ForEachRow(log, sequences, [&](const LoggedDatagram& row) {
    line = CsvLine(row, times);
    line += kLineEnd;
    std::fwrite(line.data(), 1, line.size(), stream);
  });
  // A write that failed on the way has set the stream's error, which Commit checks.
  if (!file->Commit(error)) return Failure(path, error);
  return WriteResult::Done();
}

}  // namespace

WriteResult SavePcap(const std::string& path, const DatagramLog& log) {
  return WritePcap(path, log, nullptr);
}

WriteResult SavePcap(const std::string& path, const DatagramLog& log,
                     std::span<const std::uint64_t> sequences) {
  return WritePcap(path, log, &sequences);
}

WriteResult SaveCsv(const std::string& path, const DatagramLog& log) {
  return WriteCsv(path, log, nullptr);
}

WriteResult SaveCsv(const std::string& path, const DatagramLog& log,
                    std::span<const std::uint64_t> sequences) {
  return WriteCsv(path, log, &sequences);
}

std::string CsvLines(const DatagramLog& log, std::span<const std::uint64_t> sequences) {
  std::string lines;
  IsoTimeFormatter times;
  ForEachRow(log, &sequences, [&](const LoggedDatagram& row) {
    lines += CsvLine(row, times);
    lines += kLineEnd;
  });
  return lines;
}

}  // namespace capture
