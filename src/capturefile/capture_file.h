#pragma once
// A .pcap or .pcapng file read with libpcap, frame by frame, with each frame's time to the
// nanosecond. libpcap decides what it can read; a pcapng file whose interfaces mix link types
// is refused with its own reason, as is a link type udp_frame.h does not know.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace capturefile {

struct CapturedFrame {
  std::int64_t timeNs = 0;
  std::span<const std::uint8_t> bytes;  // valid until the next Next
  std::uint32_t originalLength = 0;
};

class CaptureFile {
 public:
  // The file opened, or nothing with the reason in fault ("cannot read x.pcap: ...").
  static std::unique_ptr<CaptureFile> Open(const std::string& path, std::string& fault);
  ~CaptureFile();
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  int LinkType() const { return linkType_; }

  // The next frame; nothing at the end of the file or when the file cannot be read on, and
  // then Fault() says which (empty at the end).
  std::optional<CapturedFrame> Next();
  const std::string& Fault() const { return fault_; }

 private:
  struct Handle;
  CaptureFile(std::unique_ptr<Handle> handle, int linkType);

  std::unique_ptr<Handle> handle_;
  int linkType_;
  std::string fault_;
};

}  // namespace capturefile
