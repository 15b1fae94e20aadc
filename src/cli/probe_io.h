#pragma once
// pellow-cli probe's socket work. The engine's batches go out in one system call each (the
// packets' SocketPort): one sendmmsg, or, when asked (at high rates, toward loopback), one
// segmented send (UDP GSO), which passes the stack once for the whole batch. The kernel's
// transmit time of every probe comes back from the socket's error queue
// (packets::native::ReadSendStamps); the echoes are read in batches with the kernel's receive
// times. A probe's round trip so runs from the kernel to the kernel: neither the batch it went in
// nor how late this process woke to read its echo is part of it, and the process need not wake for
// each echo. Where the system gives no transmit stamps (or stops giving them), a probe keeps the
// time taken just before its batch went, and batches are kept to kShortBatch probes, so that none
// left long after that time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

#include "cli/stamp_io.h"
#include "linktest/probe_engine.h"
#include "packets/native_port.h"
#include "udp/net_address.h"

namespace cli {

// Probes per batch with the kernel's transmit times, and without: a loopback send takes 1-3 us
// on a busy machine, so the last of 8 leaves within about 20 us of the batch's time.
inline constexpr std::size_t kStampedBatch = 64;
inline constexpr std::size_t kShortBatch = 8;

class ProbeIo {
 public:
  // On the socket's descriptor fd, sending to target (in the socket's family: mapped on a
  // dual-stack socket). details: hand the engine each echo's TOS byte too, and read whole
  // datagrams of any size (STAMP answers). segment: toward loopback, a batch goes as one
  // segmented send (packets::native::SocketPort): a fraction of the processor time per probe,
  // but its probes reach the far end at once, so an echo answers the last of them later than
  // when they come a few microseconds apart.
  ProbeIo(int fd, const udp::NetAddress& target, bool details, bool segment = false);
  ~ProbeIo();
  ProbeIo(const ProbeIo&) = delete;
  ProbeIo& operator=(const ProbeIo&) = delete;

  // The engine the stamps and echoes go to; before the first Send.
  void Attach(linktest::ProbeEngine& engine) { engine_ = &engine; }

  // The engine's sendBatch: how many went, from the first.
  std::size_t Send(std::span<const linktest::OutgoingProbe> probes);
  // The Winsock code of the last send that failed, 0 while none has.
  int LastSendError() const { return lastSendError_; }

  // What the engine's batches may hold now: kStampedBatch while the kernel stamps, kShortBatch
  // otherwise.
  std::size_t MostPerBatch() const { return stamping_ ? kStampedBatch : kShortBatch; }
  bool KernelSendTimes() const { return stamping_; }
  // The probes whose transmit time the engine was told.
  std::uint64_t SendTimesTold() const;

  // Tells the engine when the probes sent so far left, and hands it every echo waiting (each
  // batch of echoes after the stamps read once it is in, so every echo finds its probe's). May
  // run on another thread than Send, one thread at a time.
  void ReadWaiting();

  // Marks what the socket sends from now with dscp; 0 or errno.
  int SetDscp(int dscp) { return reader_.SetDscp(dscp); }

  // A receive buffer of this many bytes asked for (the system's limit caps it): room for the
  // echoes of the longest wait between two reads.
  void AskReceiveBuffer(int bytes);

 private:
  // Probes that went in one system call, numbered from firstId on the socket: ids numbers, each
  // of probesPerId probes (all of a segmented send under one number, else one each).
  struct Sent {
    std::uint64_t firstId = 0;
    std::uint64_t ids = 0;
    std::uint64_t firstSequence = 0;
    linktest::Nanos stamped = 0;
    std::uint64_t probesPerId = 1;
  };
  // With stampsMutex_ held.
  void ReadStamps(linktest::Nanos wallToMonotonic);
  void Renumber();
  void StopStamping();

  int fd_;
  bool details_;
  packets::native::SocketPort port_;
  DetailedSocketIo reader_;
  linktest::ProbeEngine* engine_ = nullptr;
  // The stamps' bookkeeping, shared by the sending thread and the one reading (which may be
  // another).
  mutable std::mutex stampsMutex_;
  std::atomic<bool> stamping_{false};
  bool segmenting_ = false;       // batches go as one segmented send while the system can
  std::uint64_t nextId_ = 0;      // the socket's number of the next datagram sent
  std::uint64_t stampsRead_ = 0;  // since the stamps were switched on
  std::uint64_t sendTimesTold_ = 0;
  std::deque<Sent> unstamped_;  // oldest first; bounded by kMostUnstamped
  std::atomic<int> lastSendError_{0};
  bool batchesShort_ = false;  // the engine was told of kShortBatch; the reading thread's
  std::vector<std::string_view> views_;
  std::vector<std::size_t> messages_;  // the datagrams each message of a send carried
};

}  // namespace cli
