/*
 * Reads a capture file through libpcap. Open hands out an object only once the file is open and
 * its link type is one udp_frame.cpp can read; the caller then calls Next until it returns
 * nothing, and looks at Fault to tell an error from the end.
 */
#include "capturefile/capture_file.h"

#include <pcap/pcap.h>

#include "capturefile/udp_frame.h"

namespace capturefile {

struct CaptureFile::Handle {
  pcap_t* pcap = nullptr;
  // Open makes the Handle before it opens the file, so a failed open destroys one whose pointer is
  // still null.
  ~Handle() {
    if (pcap != nullptr) pcap_close(pcap);
  }
};

CaptureFile::CaptureFile(std::unique_ptr<Handle> handle, int linkType)
    : handle_(std::move(handle)), linkType_(linkType) {}

// Defined here because unique_ptr needs the complete Handle to delete it.
CaptureFile::~CaptureFile() = default;

std::unique_ptr<CaptureFile> CaptureFile::Open(const std::string& path, std::string& fault) {
  char error[PCAP_ERRBUF_SIZE] = {};
  auto handle = std::make_unique<Handle>();
  handle->pcap =
      pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
  if (handle->pcap == nullptr) {
    fault = "cannot read " + path + ": " + error;
    return nullptr;
  }
  const int linkType = pcap_datalink(handle->pcap);
  if (!KnownLinkType(linkType)) {
    const char* name = pcap_datalink_val_to_name(linkType);
    fault = "cannot replay " + path + ": its link type " +
            (name != nullptr ? std::string(name) : std::to_string(linkType)) +
            " holds no IP this program reads";
    return nullptr;
  }
  // The constructor is private, out of make_unique's reach.
  return std::unique_ptr<CaptureFile>(new CaptureFile(std::move(handle), linkType));
}

std::optional<CapturedFrame> CaptureFile::Next() {
  pcap_pkthdr* header = nullptr;
  const u_char* data = nullptr;
  const int read = pcap_next_ex(handle_->pcap, &header, &data);
  if (read == 1) {
    CapturedFrame frame;
    frame.timeNs = static_cast<std::int64_t>(header->ts.tv_sec) * 1'000'000'000 +
                   static_cast<std::int64_t>(header->ts.tv_usec);  // nanoseconds, as opened
    frame.bytes = std::span<const std::uint8_t>(data, header->caplen);
    frame.originalLength = header->len;
    return frame;
  }
  // At the end of the file fault_ is left as it was, empty.
  if (read == PCAP_ERROR) fault_ = pcap_geterr(handle_->pcap);
  return std::nullopt;
}

}  // namespace capturefile
