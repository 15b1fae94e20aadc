#pragma once
// Replays the UDP datagrams of a capture file from a port: at their original gaps scaled by a
// speed (2 is twice as fast), or at a set rate; only those from or to a port when asked; the
// whole file a number of times. The file is read through once before anything is sent, so that
// an unreadable file (a pcapng whose interfaces mix link types, a cut-off file) is refused whole
// and the counts are known; then it is read again as it is sent, so memory stays at one batch.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_file_reader.h"
#include "packets/datagram_port.h"
#include "packets/send_tally.h"

namespace packets {

struct ReplayOptions {
  std::string path;
  double speed = 1;            // above 0
  std::optional<double> rate;  // datagrams per second, in place of the original gaps
  std::optional<std::uint16_t> sourcePort;
  std::optional<std::uint16_t> destinationPort;
  std::uint64_t loops = 1;  // 0: until stopped
};

// What one reading of the file found.
struct CaptureCounts {
  // Frames, and those skipped by why; a datagram the capture cut short, at any length, counts
  // as truncated here, since a replay would send less than was sent.
  capture::FileCounts file;
  std::uint64_t datagrams = 0;  // to be sent per loop
  std::uint64_t filtered = 0;   // UDP, but not from or to the ports asked for
  std::int64_t firstNs = 0;     // the first and last datagram's capture times
  std::int64_t lastNs = 0;
};

class Replayer {
 public:
  // Reads the file through; nothing, with the reason in fault, when it cannot be replayed.
  static std::unique_ptr<Replayer> Open(const ReplayOptions& options, std::string& fault);

  const CaptureCounts& Counts() const { return counts_; }

  // Starts the schedule at startNs (a steady clock's nanoseconds).
  void Start(std::int64_t startNs);
  // Sends the datagrams due at nowNs, at most one batch; a full queue is waited on once and
  // counted. False once the last loop is sent (or the file could not be read again: Fault()).
  bool SendDue(std::int64_t nowNs, DatagramPort& port);
  bool Finished() const { return finished_; }
  std::int64_t NextDueNs() const;
  const std::string& Fault() const { return fault_; }

  SendTally& Tally() { return *tally_; }
  std::uint64_t LoopsDone() const { return loopsDone_; }

  // Told of every failure but a full queue: the Winsock code.
  std::function<void(int code)> onFailure;

 private:
  Replayer(ReplayOptions options, CaptureCounts counts);
  // Reads on to the next datagram to send into pending_; false at the end of the last loop.
  bool LoadNext();
  // The datagram when the replay sends it: whole, and from and to the ports asked for.
  enum class Fit { kSent, kCut, kOtherPort };
  Fit FitOf(const capture::UdpInFrame& datagram) const;

  ReplayOptions options_;
  CaptureCounts counts_;
  std::unique_ptr<capture::CaptureFileReader> file_;
  std::unique_ptr<SendTally> tally_;
  std::int64_t startNs_ = 0;
  std::int64_t loopOffsetNs_ = 0;  // capture time added for the loops before this one
  std::uint64_t loopsDone_ = 0;
  std::uint64_t index_ = 0;  // datagrams sent or given up, over all loops
  bool finished_ = false;
  bool exhausted_ = false;  // the last loop is read through
  std::string fault_;
  struct Pending {
    std::int64_t timeNs;
    std::string bytes;
  };
  std::vector<Pending> pending_;  // read ahead, in order; at most one batch
  std::vector<std::string_view> views_;
};

}  // namespace packets
