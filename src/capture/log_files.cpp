#include "capture/log_files.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>

#include "capture/pcap_part.h"
#include "capture/pcap_stream.h"
#include "capture/row_text.h"
#include "platform/files/replacement_file.h"
#include "platform/files/save_rule.h"

namespace capture {
namespace {

constexpr const char* kLineEnd = "\r\n";

// Calls visit for each kept row of the selection: all rows when sequences is null.
void ForEachRow(const DatagramLog& log, const std::span<const std::uint64_t>* sequences,
                const std::function<void(const LoggedDatagram&)>& visit) {
  // Null is not the same as empty: an empty selection visits nothing, so the save holds only the
  // file's header.
  if (sequences == nullptr) {
    for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) visit(log.Row(s));
    return;
  }
  for (const std::uint64_t s : *sequences) {
    // Row() does no check of its own and finds slots by modulo, so a sequence that has left the
    // ring would yield a different row's data.
    if (s >= log.FirstSequence() && s < log.EndSequence()) visit(log.Row(s));
  }
}

// "Could Not Save PATH: No space left on device.": the save names its reason.
WriteResult Failure(const std::string& path, const result::Failure& failure) {
  return WriteResult::Fail("Could Not Save " + path + ": " + files::FailureReason(failure) + ".",
                           failure.systemError, failure.kind);
}

WriteResult Failure(const std::string& path, int error) {
  return Failure(path, result::Failure{result::FailureKind::kSave, {}, error});
}

WriteResult WritePcap(const std::string& path, const DatagramLog& log,
                      const std::span<const std::uint64_t>* sequences) {
  // Without libpcap nothing is written, and the operator hears what is missing.
  std::string missing;
  if (LoadPcap(missing) == nullptr) return WriteResult::Fail(missing, ENOENT);
  const auto file = files::ReplacementFile::Create(path);
  if (!file) return Failure(path, file.Error());
  int error = 0;
  const std::unique_ptr<PcapStream> pcap = PcapStream::OnStream((*file)->Stream(), error);
  if (!pcap) return Failure(path, error);
  ForEachRow(log, sequences, [&](const LoggedDatagram& row) { pcap->Write(row); });
  // A write that failed on the way is remembered, and Commit fails with it.
  if (const WriteResult committed = (*file)->Commit(); !committed) {
    return Failure(path, committed.Error());
  }
  return WriteResult();
}

WriteResult WriteCsv(const std::string& path, const DatagramLog& log,
                     const std::span<const std::uint64_t>* sequences) {
  const auto file = files::ReplacementFile::Create(path);
  if (!file) return Failure(path, file.Error());
  std::FILE* stream = (*file)->Stream();
  std::string line(CsvHeader());
  line += kLineEnd;
  std::fwrite(line.data(), 1, line.size(), stream);
  IsoTimeFormatter times;
  ForEachRow(log, sequences, [&](const LoggedDatagram& row) {
    line = CsvLine(row, times);
    line += kLineEnd;
    std::fwrite(line.data(), 1, line.size(), stream);
  });
  // A write that failed on the way is remembered, and Commit fails with it.
  if (const WriteResult committed = (*file)->Commit(); !committed) {
    return Failure(path, committed.Error());
  }
  return WriteResult();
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
