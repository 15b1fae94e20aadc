// The log's writers: rows made from the input (either direction and family, received whole, too
// long or failed, any bytes) saved as .pcap and .csv through the one atomic replace, then read
// back: the capture file by libpcap itself, packet for packet with the rows that reached the
// wire; the CSV by a reader of the usual quoting rules, a header and one record of as many fields
// per row, every line ended by CR LF.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/datagram_log.h"
#include "capture/log_files.h"
#include "fuzz_support.h"
#include "pcap_reader.h"
#include "udp/net_address.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint64_t Take(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | (at_ < size_ ? data_[at_++] : 0);
    return value;
  }
  std::string TakeBytes(std::size_t most) {
    const std::size_t count = std::min(most, size_ - std::min(at_, size_));
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

udp::NetAddress Address(Input& in, bool v6) {
  const auto port = static_cast<std::uint16_t>(in.Take(2));
  if (!v6) return udp::NetAddress::Ipv4(static_cast<winsock::u_long>(in.Take(4)), port);
  winsock::Ipv6Bytes bytes{};
  for (auto& b : bytes) b = static_cast<std::uint8_t>(in.Take(1));
  return udp::NetAddress::Ipv6(bytes, port);
}

// RFC 4180 records: fields apart by commas, a quoted field may hold commas, quotes (doubled) and
// line ends; records end with CR LF. The field count of each record, or nothing when the text
// does not read.
std::optional<std::vector<std::size_t>> CsvFieldCounts(const std::string& text) {
  std::vector<std::size_t> counts;
  std::size_t fields = 1;
  bool quoted = false;
  bool fieldStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
        }
      }
      continue;
    }
    if (c == '"') {
      if (!fieldStart) return std::nullopt;
      quoted = true;
    } else if (c == ',') {
      ++fields;
      fieldStart = true;
      continue;
    } else if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return std::nullopt;
      ++i;
      counts.push_back(fields);
      fields = 1;
      fieldStart = true;
      continue;
    } else if (c == '\n') {
      return std::nullopt;
    }
    fieldStart = false;
  }
  if (quoted || !fieldStart || fields != 1) return std::nullopt;  // ended by CR LF
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  capture::DatagramLog log;
  std::vector<std::string> payloads;  // of the rows that reach the wire, in order
  std::size_t rows = 0;
  while (!in.Empty() && rows < 32) {
    const auto flags = in.Take(1);
    capture::NewDatagram row;
    row.timeNs = static_cast<std::int64_t>(in.Take(8));
    row.direction = (flags & 1) != 0 ? capture::Direction::kOut : capture::Direction::kIn;
    const bool v6 = (flags & 8) != 0;
    row.peer = Address(in, v6);
    row.local = Address(in, v6);
    const std::string bytes = in.TakeBytes(in.Take(2) % (capture::kLargestReceived + 1));
    row.bytes = bytes;
    row.length = static_cast<std::uint32_t>(bytes.size());
    switch ((flags >> 1) & 3) {
      case 1:
        row.status = capture::RowStatus::kTooLong;
        row.length = capture::kLargestReceived + 1 + static_cast<std::uint32_t>(in.Take(2));
        break;
      case 2:
        row.status = capture::RowStatus::kFailed;
        row.code = static_cast<std::uint16_t>(10000 + in.Take(1));
        break;
      default:
        break;
    }
    log.Append(row);
    if (row.status != capture::RowStatus::kFailed) payloads.push_back(bytes);
    ++rows;
  }

  const std::string pcapPath = fuzz::ScratchPath("log.pcap");
  const capture::WriteResult savedPcap = capture::SavePcap(pcapPath, log);
  fuzz::Check(savedPcap.Ok(), "the capture file is saved");
  const auto packets = fuzz::ReadRawIpCapture(pcapPath);
  fuzz::Check(packets.has_value(), "libpcap reads the capture file whole, raw IP packets");
  fuzz::Check(packets->size() == payloads.size(), "every row that reached the wire is a packet");
  for (std::size_t i = 0; i < packets->size(); ++i) {
    const fuzz::ReadPacket& packet = (*packets)[i];
    fuzz::Check(!packet.bytes.empty(), "a packet is not empty");
    const auto first = static_cast<unsigned char>(packet.bytes[0]);
    const std::size_t ipHeader = (first >> 4) == 6 ? 40 : (first & 0x0F) * 4u;
    fuzz::Check(packet.bytes.size() >= ipHeader + 8, "each packet holds its IP and UDP headers");
    fuzz::Check(packet.bytes.substr(ipHeader + 8) == payloads[i],
                "each packet holds its row's bytes");
    fuzz::Check(packet.wireLength >= packet.bytes.size(),
                "the length on the wire is at least what is kept");
  }

  const std::string csvPath = fuzz::ScratchPath("log.csv");
  fuzz::Check(capture::SaveCsv(csvPath, log).Ok(), "the CSV file is saved");
  const auto counts = CsvFieldCounts(fuzz::ReadWholeFile(csvPath));
  fuzz::Check(counts.has_value(), "the CSV file reads by the usual quoting rules");
  fuzz::Check(counts->size() == rows + 1, "a header and a record a row");
  for (const std::size_t fields : *counts) {
    fuzz::Check(fields == counts->front(), "every record has the header's fields");
  }
  return 0;
}
