#pragma once
// A capture file (.pcap or .pcapng, read by libpcap) as rows of the log: each UDP datagram in it
// a row with its capture time to the nanosecond, its addresses and ports from the IP and UDP
// headers, and the status the endpoint would have given it ("too long, dropped" over 2048
// bytes, with its first bytes kept). A capture cannot say which way a raw-IP datagram went: a
// row is "in" from its source unless the link tells that this host sent it (Linux cooked
// captures), and then it is "out" to its destination. Frames that hold no UDP datagram are
// counted by why, never shown as rows.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture/datagram.h"
#include "capture/datagram_log.h"
#include "capture/udp_in_frame.h"

namespace capture {

struct FileCounts {
  std::uint64_t frames = 0;
  std::uint64_t datagrams = 0;
  std::array<std::uint64_t, kFrameSkips> skipped{};

  std::uint64_t Skipped() const;
  // "3 frames skipped (not UDP 2, fragment 1)"; "" when none was.
  std::string SkippedText() const;
};

class CaptureFileReader {
 public:
  // The file opened, or nothing with the reason in fault ("Cannot read x.pcap: ...").
  static std::unique_ptr<CaptureFileReader> Open(const std::string& path, std::string& fault);
  ~CaptureFileReader();
  CaptureFileReader(const CaptureFileReader&) = delete;
  CaptureFileReader& operator=(const CaptureFileReader&) = delete;

  // The next datagram's row, its bytes valid until the next call; nothing at the end, or when
  // the file cannot be read on (Fault() says why; empty at the end).
  std::optional<NewDatagram> Next();

  // The next datagram as its frame holds it, every byte the capture kept (a replay sends them
  // all, where a row keeps at most kLargestReceived), with its capture time; as Next otherwise.
  struct Frame {
    std::int64_t timeNs = 0;
    UdpInFrame datagram;
  };
  std::optional<Frame> NextFrame();
  const std::string& Fault() const { return fault_; }
  const FileCounts& Counts() const { return counts_; }

 private:
  struct Handle;
  CaptureFileReader(std::unique_ptr<Handle> handle, FrameLink link, std::string path);

  std::unique_ptr<Handle> handle_;
  FrameLink link_;
  std::string path_;
  std::string fault_;
  FileCounts counts_;
};

// What reading a whole file into a log came to.
struct FileReadResult {
  bool ok = false;
  std::string fault;  // why the file could not be read (whole or on)
  FileCounts counts;
};

// Every datagram of the file into the log, which is first made large enough for them all (up to
// kMostRowsKept; past that its oldest let go, as in any log). The rows go through the log's
// watcher as any row does.
FileReadResult ReadCaptureFile(const std::string& path, DatagramLog& log);

}  // namespace capture
