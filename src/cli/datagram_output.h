#pragma once
// Received datagrams as pellow-cli prints them on stdout, in one of three formats, and, when
// asked, into a capture file as well:
//   text  time, peer, length, then the bytes as one line of Windows-1252 text with escapes
//           2026-12-22T07:47:36.662123+01:00 127.0.0.1:40000 5 Hello\r\n
//         a datagram dropped as too long shows its status before the bytes kept of it:
//           ... 127.0.0.1:40000 3000 [too long, dropped] AAAA...
//   hex   the text line, then a hex dump of the bytes, each dump line indented by two blanks
//   json  one object a line: {"time":..., "peer":..., "length":..., "status":..., "hex":...,
//         "text":...}, text being the bytes read as Windows-1252 with control bytes escaped

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "capture/datagram.h"
#include "capture/row_text.h"
#include "cli/capture_file.h"
#include "cli/checked.h"
#include "cli/data_output.h"

namespace cli {

enum class OutputFormat { kText, kHex, kJson };

// "text", "hex" or "json".
Checked<OutputFormat> ParseOutputFormat(std::string_view text);

// The lines of one datagram in the format, each ended by "\n", appended to out. The terminal's
// text is UTF-8; the bytes are converted from Windows-1252 for it.
void AppendRecord(std::string& out, OutputFormat format, const capture::LoggedDatagram& row,
                  capture::IsoTimeFormatter& times);

// Where a command puts each datagram: stdout in the format, and the capture file when there is
// one.
class DatagramOutput {
 public:
  DatagramOutput(DataOutput& out, OutputFormat format);
  ~DatagramOutput();
  DatagramOutput(const DatagramOutput&) = delete;
  DatagramOutput& operator=(const DatagramOutput&) = delete;

  // Opens the capture file at path, replacing one that is there; the reason when it cannot be
  // (see CaptureFile: a planted link or a read-only file is refused).
  [[nodiscard]] Checked<bool> OpenPcap(const std::string& path);

  void Put(const capture::LoggedDatagram& row);
  // A row for the capture file alone (a datagram sent): stdout shows what was received.
  void PutToCapture(const capture::LoggedDatagram& row);
  // Many rows to the capture file alone, in one go (a batch sent at a rate).
  void PutManyToCapture(std::span<const capture::LoggedDatagram> rows);
  // What was put goes out now: stdout, and the capture file's records.
  void Flush();

  // When the capture file's waiting records must be handed over at the latest (the commands'
  // waits end by then and call HandOverIfDue); time_point::max() when none wait.
  CaptureFile::Clock::time_point Due() const;
  void HandOverIfDue();

  // Why output was lost, for stderr ("cannot write the capture file 'x': No space left on
  // device", "cannot write standard output: ..."); nothing when all was written. A reader of
  // stdout that went away (EPIPE: `| head`) loses nothing that was asked for.
  std::optional<std::string> LostOutput() const;
  // The capture file could not be written: the command ends (exit 3), as nothing more would be
  // kept.
  bool CaptureFailed() const { return pcap_ && pcap_->Error() != 0; }

 private:
  DataOutput* out_;
  OutputFormat format_;
  std::string record_;
  capture::IsoTimeFormatter times_;
  std::unique_ptr<CaptureFile> pcap_;
};

}  // namespace cli
