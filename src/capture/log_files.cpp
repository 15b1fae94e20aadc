#include "capture/log_files.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>

#include "capture/pcap_part.h"
#include "capture/pcap_stream.h"
#include "capture/replacement_file.h"
#include "capture/row_text.h"

namespace capture {
namespace {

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

WriteResult WritePcap(const std::string& path, const DatagramLog& log,
                      const std::span<const std::uint64_t>* sequences) {
  // Without libpcap nothing is written, and the operator hears what is missing.
  std::string missing;
  if (LoadPcap(missing) == nullptr) return WriteResult::Failed(missing, ENOENT);
  int error = 0;
  const auto file = ReplacementFile::Create(path, error);
  if (!file) return Failure(path, error);
  const std::unique_ptr<PcapStream> pcap = PcapStream::OnStream(file->Stream(), error);
  if (!pcap) return Failure(path, error);
  ForEachRow(log, sequences, [&](const LoggedDatagram& row) { pcap->Write(row); });
  // A write that failed on the way has set the stream's error, which Commit checks.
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
