#include "cli/read_command.h"

#include "capture/capture_file_reader.h"
#include "capture/peer_statistics.h"
#include "capture/row_text.h"
#include "cli/peer_output.h"

namespace cli {

Checked<ReadOptions> ReadReadOptions(const ParsedOptions& parsed) {
  ReadOptions options;
  const auto& operands = parsed.Operands();
  if (operands.empty()) return Checked<ReadOptions>::Fail("missing FILE");
  if (operands.size() > 1) {
    return Checked<ReadOptions>::Fail("one FILE only, not also '" + operands[1] + "'");
  }
  options.path = operands[0];
  if (parsed.Has("format")) {
    const Checked<OutputFormat> format = ParseOutputFormat(parsed.Value("format"));
    if (!format) return Checked<ReadOptions>::Fail(format.Text());
    options.format = *format;
  }
  options.peers = parsed.Has("peers");
  return options;
}

ExitStatus ReadCapture(const ReadOptions& options, CliServices& services) {
  std::string fault;
  const std::unique_ptr<capture::CaptureFileReader> reader =
      capture::CaptureFileReader::Open(options.path, fault);
  if (!reader) {
    services.err.Line("pellow-cli read: " + fault);
    return ExitStatus::kUsage;
  }
  capture::PeerStatistics peers;
  capture::IsoTimeFormatter times;
  std::string record;
  std::uint64_t sequence = 0;
  while (const std::optional<capture::NewDatagram> row = reader->Next()) {
    if (options.peers) peers.RowLogged(*row);
    capture::LoggedDatagram logged;
    logged.sequence = sequence++;
    logged.timeNs = row->timeNs;
    logged.direction = row->direction;
    logged.status = row->status;
    logged.code = row->code;
    logged.length = row->length;
    logged.peer = &row->peer;
    logged.local = &row->local;
    logged.bytes = row->bytes;
    record.clear();
    AppendRecord(record, options.format, logged, times);
    services.out.Write(record);
    services.out.EndRecord();
    if (services.out.Error() != 0) break;
  }
  // The rates now are those of the capture's own last second.
  if (options.peers) PrintPeers(peers, peers.NewestNs(), options.format, services);
  services.out.Flush();
  const capture::FileCounts& counts = reader->Counts();
  std::string summary = "Read " + std::to_string(counts.datagrams) + " UDP datagram" +
                        (counts.datagrams == 1 ? "" : "s") + " of " +
                        std::to_string(counts.frames) + " frame" + (counts.frames == 1 ? "" : "s");
  if (!counts.SkippedText().empty()) summary += "; " + counts.SkippedText();
  services.err.Line(summary + ".");
  if (!reader->Fault().empty()) {
    services.err.Line("pellow-cli read: " + reader->Fault());
    return ExitStatus::kUsage;
  }
  return ExitStatus::kDone;
}

}  // namespace cli
