/*
 * Turns logged rows into packets of a capture file through libpcap's function table. OnStream
 * loads the table, opens a pcap handle and then a dumper on the stream; Create opens the file
 * itself and passes it through OnStream. Write rebuilds each packet and dumps it without reporting
 * errors, so a failed write shows only when Flush looks at the stream.
 */
#include "capture/pcap_stream.h"

#include <cerrno>
#include <string>

#include "capture/packet_synthesis.h"
#include "capture/pcap_part.h"

namespace capture {

namespace {

constexpr int kSnapLength = 65535;

}  // namespace

struct PcapStream::Handles {
  const PcapFunctions* library = nullptr;
  pcap_t* pcap = nullptr;
  pcap_dumper_t* dumper = nullptr;
  std::FILE* stream = nullptr;
  bool ownsStream = false;

  ~Handles() {
    // The dumper is the stream (libpcap hands the FILE back as its dumper): closing the one
    // closes the other, and a stream the caller owns is left to the caller.
    if (dumper != nullptr && ownsStream) library->dumpClose(dumper);
    // Runs for half-built handles too, when OnStream gives up early, hence the null checks.
    if (pcap != nullptr) library->close(pcap);
  }
};

PcapStream::PcapStream(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

PcapStream::~PcapStream() = default;

std::unique_ptr<PcapStream> PcapStream::OnStream(std::FILE* stream, int& error) {
  std::string failure;
  const PcapFunctions* library = LoadPcap(failure);
  if (library == nullptr) {
    error = ENOENT;
    return nullptr;
  }
  auto handles = std::make_unique<Handles>();
  handles->library = library;
  handles->stream = stream;
  // DLT_RAW packets begin at the IP header, which is just what SynthesizePacket builds.
  handles->pcap = library->openDead(DLT_RAW, kSnapLength);
  if (handles->pcap == nullptr) {
    error = ENOMEM;
    return nullptr;
  }
  handles->dumper = library->dumpOpenOnStream(handles->pcap, stream);
  if (handles->dumper == nullptr) {
    error = EIO;
    return nullptr;
  }
  return std::unique_ptr<PcapStream>(new PcapStream(std::move(handles)));
}

std::unique_ptr<PcapStream> PcapStream::Create(const std::string& path, int& error) {
  std::FILE* stream = std::fopen(path.c_str(), "wbe");
  if (stream == nullptr) {
    error = errno;
    return nullptr;
  }
  std::unique_ptr<PcapStream> created = OnStream(stream, error);
  if (!created) {
    std::fclose(stream);
    return nullptr;
  }
  // Set only once OnStream has succeeded: from here the destructor closes the file, while on the
  // failure path above fclose does.
  created->handles_->ownsStream = true;
  return created;
}

void PcapStream::Write(const LoggedDatagram& row) {
  if (row.status == RowStatus::kFailed) return;
  const SynthesizedPacket packet = SynthesizePacket(row);
  pcap_pkthdr header{};
  std::int64_t seconds = row.timeNs / 1'000'000'000;
  std::int64_t nanoseconds = row.timeNs % 1'000'000'000;
  // Division truncates towards zero, so a time before 1970 leaves a negative remainder: -1 ns
  // gives 0 s and -1 ns, turned here into -1 s and 999999999 ns.
  if (nanoseconds < 0) {
    nanoseconds += 1'000'000'000;
    --seconds;
  }
  header.ts.tv_sec = static_cast<time_t>(seconds);
  header.ts.tv_usec = static_cast<suseconds_t>(nanoseconds / 1000);
  // caplen counts the bytes present, len those on the wire: an IPv4 datagram of 2000 bytes with
  // 1500 kept gives 1528 and 2028.
  header.caplen = static_cast<bpf_u_int32>(packet.bytes.size());
  header.len = packet.wireLength;
  handles_->library->dump(reinterpret_cast<u_char*>(handles_->dumper), &header,
                          reinterpret_cast<const u_char*>(packet.bytes.data()));
}

bool PcapStream::Flush(int& error) {
  // ferror catches a write that failed before this call, which fflush alone need not report.
  if (std::fflush(handles_->stream) != 0 || std::ferror(handles_->stream) != 0) {
    error = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

}  // namespace capture
