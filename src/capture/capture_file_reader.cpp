#include "capture/capture_file_reader.h"

#include <algorithm>

#include "capture/address_conversion.h"
#include "capture/pcap_part.h"

namespace capture {
namespace {

constexpr const char* kSkipTexts[kFrameSkips] = {"not IP", "not UDP", "fragment", "truncated"};

std::string CannotRead(const std::string& path, const std::string& why) {
  return "Cannot read " + path + ": " + why;
}

}  // namespace

std::uint64_t FileCounts::Skipped() const {
  std::uint64_t total = 0;
  for (const std::uint64_t count : skipped) total += count;
  return total;
}

std::string FileCounts::SkippedText() const {
  const std::uint64_t total = Skipped();
  if (total == 0) return {};
  std::string text = std::to_string(total) + (total == 1 ? " frame" : " frames") + " skipped (";
  bool first = true;
  for (int i = 0; i < kFrameSkips; ++i) {
    if (skipped[static_cast<std::size_t>(i)] == 0) continue;
    if (!first) text += ", ";
    first = false;
    text += kSkipTexts[i];
    text += ' ';
    text += std::to_string(skipped[static_cast<std::size_t>(i)]);
  }
  return text + ")";
}

struct CaptureFileReader::Handle {
  const PcapFunctions* library = nullptr;
  pcap_t* pcap = nullptr;
  ~Handle() {
    if (pcap != nullptr) library->close(pcap);
  }
};

CaptureFileReader::CaptureFileReader(std::unique_ptr<Handle> handle, FrameLink link,
                                     std::string path)
    : handle_(std::move(handle)), link_(link), path_(std::move(path)) {}

CaptureFileReader::~CaptureFileReader() = default;

std::unique_ptr<CaptureFileReader> CaptureFileReader::Open(const std::string& path,
                                                           std::string& fault) {
  // Without libpcap's part the operator hears what is missing.
  const PcapFunctions* library = LoadPcap(fault);
  if (library == nullptr) return nullptr;
  char error[PCAP_ERRBUF_SIZE] = {};
  auto handle = std::make_unique<Handle>();
  handle->library = library;
  handle->pcap = library->openOfflineWithPrecision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
  if (handle->pcap == nullptr) {
    fault = CannotRead(path, error);
    return nullptr;
  }
  const int dlt = library->linkType(handle->pcap);
  const std::optional<FrameLink> link = KnownFrameLink(dlt);
  if (!link) {
    const char* name = library->linkTypeName(dlt);
    fault = CannotRead(path, std::string("its link type ") + (name ? name : std::to_string(dlt)) +
                                 " holds no IP datagrams that can be read");
    return nullptr;
  }
  return std::unique_ptr<CaptureFileReader>(new CaptureFileReader(std::move(handle), *link, path));
}

std::optional<CaptureFileReader::Frame> CaptureFileReader::NextFrame() {
  if (!handle_) return std::nullopt;
  for (;;) {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int got = handle_->library->nextPacket(handle_->pcap, &header, &data);
    if (got == PCAP_ERROR_BREAK) return std::nullopt;  // the end of the file
    if (got != 1) {
      fault_ = CannotRead(path_, handle_->library->lastError(handle_->pcap));
      handle_.reset();
      return std::nullopt;
    }
    ++counts_.frames;
    const FrameReading reading = ReadUdpInFrame(link_, {data, header->caplen});
    if (!reading.datagram) {
      ++counts_.skipped[static_cast<std::size_t>(reading.skipped)];
      continue;
    }
    ++counts_.datagrams;
    // The file's own precision was asked for in nanoseconds: libpcap scales microseconds up.
    return Frame{static_cast<std::int64_t>(header->ts.tv_sec) * 1'000'000'000 +
                     static_cast<std::int64_t>(header->ts.tv_usec),
                 *reading.datagram};
  }
}

std::optional<NewDatagram> CaptureFileReader::Next() {
  const std::optional<Frame> read = NextFrame();
  if (!read) return std::nullopt;
  const UdpInFrame& frame = read->datagram;
  NewDatagram row;
  row.timeNs = read->timeNs;
  row.direction = frame.outgoing ? Direction::kOut : Direction::kIn;
  row.peer = FromRaw(frame.outgoing ? frame.destination : frame.source);
  row.local = FromRaw(frame.outgoing ? frame.source : frame.destination);
  row.length = frame.length;
  row.status =
      frame.length > kLargestReceived && !frame.outgoing ? RowStatus::kTooLong : RowStatus::kOk;
  row.bytes = frame.bytes.substr(0, kLargestReceived);
  return row;
}

FileReadResult ReadCaptureFile(const std::string& path, DatagramLog& log) {
  FileReadResult result;
  // Counted first, so that the log keeps every row: a frame is a few bytes of reading.
  std::uint64_t frames = 0;
  {
    std::string missing;
    const PcapFunctions* library = LoadPcap(missing);
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = library != nullptr ? library->openOffline(path.c_str(), error) : nullptr;
    if (pcap != nullptr) {
      pcap_pkthdr* header = nullptr;
      const u_char* data = nullptr;
      while (library->nextPacket(pcap, &header, &data) == 1) ++frames;
      library->close(pcap);
    }
  }
  const std::unique_ptr<CaptureFileReader> reader = CaptureFileReader::Open(path, result.fault);
  if (!reader) return result;
  log.SetRowsKept(static_cast<std::size_t>(std::min<std::uint64_t>(frames, kMostRowsKept)));
  while (const std::optional<NewDatagram> row = reader->Next()) log.Append(*row);
  result.counts = reader->Counts();
  result.fault = reader->Fault();
  result.ok = result.fault.empty();
  return result;
}

}  // namespace capture
