#include "cli/datagram_output.h"

#include <cerrno>
#include <cstring>

#include "capture/row_text.h"
#include "cli/json_text.h"
#include "platform/text/ansi.h"

namespace cli {

namespace {

void AppendTextLine(std::string& out, const capture::LoggedDatagram& row,
                    capture::IsoTimeFormatter& times) {
  out += times.Format(row.timeNs);
  out += ' ';
  // A row without a peer gets "-" so that the column is still there for a reader splitting on
  // blanks; JSON gives an empty string instead.
  out += row.peer != nullptr ? row.peer->Text() : std::string("-");
  out += ' ';
  out += std::to_string(row.length);
  out += ' ';
  if (row.status != capture::RowStatus::kOk) {
    out += '[';
    out += capture::StatusText(row.status, row.code);
    out += "] ";
  }
  // Escaping comes first, while each character is still one byte, and the conversion to UTF-8
  // second.
  out += text::AnsiToUtf8(capture::EscapedLine(row.bytes));
  out += '\n';
}

void AppendJsonLine(std::string& out, const capture::LoggedDatagram& row,
                    capture::IsoTimeFormatter& times) {
  out += "{\"time\":";
  AppendJsonString(out, times.Format(row.timeNs));
  out += ",\"peer\":";
  AppendJsonString(out, row.peer != nullptr ? row.peer->Text() : std::string());
  out += ",\"length\":";
  out += std::to_string(row.length);
  out += ",\"status\":";
  AppendJsonString(out, capture::StatusText(row.status, row.code));
  out += ",\"hex\":\"";
  out += capture::HexText(row.bytes);
  out += "\",\"text\":";
  AppendJsonAnsiText(out, row.bytes);
  out += "}\n";
}

}  // namespace

Checked<OutputFormat> ParseOutputFormat(std::string_view text) {
  if (text == "text") return OutputFormat::kText;
  if (text == "hex") return OutputFormat::kHex;
  if (text == "json") return OutputFormat::kJson;
  return Checked<OutputFormat>::Fail("invalid format '" + std::string(text) +
                                     "' for --format (text, hex or json)");
}

void AppendRecord(std::string& out, OutputFormat format, const capture::LoggedDatagram& row,
                  capture::IsoTimeFormatter& times) {
  switch (format) {
    case OutputFormat::kText:
      AppendTextLine(out, row, times);
      return;
    case OutputFormat::kHex:
      AppendTextLine(out, row, times);
      for (const std::string& line : capture::HexDumpLines(row.bytes)) {
        out += "  ";
        out += text::AnsiToUtf8(line);
        out += '\n';
      }
      return;
    case OutputFormat::kJson:
      AppendJsonLine(out, row, times);
      return;
  }
}

DatagramOutput::DatagramOutput(DataOutput& out, OutputFormat format)
    : out_(&out), format_(format) {}

DatagramOutput::~DatagramOutput() { Flush(); }

Checked<bool> DatagramOutput::OpenPcap(const std::string& path) {
  Checked<std::unique_ptr<CaptureFile>> opened = CaptureFile::Open(path);
  if (!opened) return opened.Error();
  pcap_ = std::move(opened.Value());
  return true;
}

void DatagramOutput::Put(const capture::LoggedDatagram& row) {
  record_.clear();
  AppendRecord(record_, format_, row, times_);
  out_->Write(record_);
  out_->EndRecord();
  if (pcap_) pcap_->Put(row);
}

void DatagramOutput::PutToCapture(const capture::LoggedDatagram& row) {
  if (pcap_) pcap_->Put(row);
}

void DatagramOutput::PutManyToCapture(std::span<const capture::LoggedDatagram> rows) {
  if (pcap_) pcap_->PutMany(rows);
}

void DatagramOutput::Flush() {
  out_->Flush();
  if (pcap_) pcap_->HandOver();
}

CaptureFile::Clock::time_point DatagramOutput::Due() const {
  return pcap_ ? pcap_->Due() : CaptureFile::Clock::time_point::max();
}

void DatagramOutput::HandOverIfDue() {
  if (pcap_) pcap_->HandOverIfDue();
}

std::optional<std::string> DatagramOutput::LostOutput() const {
  if (pcap_ && pcap_->Error() != 0) {
    return "cannot write the capture file '" + pcap_->Path() +
           "': " + std::strerror(pcap_->Error());
  }
  if (out_->Error() != 0 && out_->Error() != EPIPE) {
    return std::string("cannot write standard output: ") + std::strerror(out_->Error());
  }
  return std::nullopt;
}

}  // namespace cli
