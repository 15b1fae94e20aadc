#include "cli/probe_io.h"

#include <algorithm>

#include "cli/paced_sending.h"
#include "linktest/clock.h"
#include "packets/send_stamps.h"

namespace cli {
namespace {

// Batches waiting for their stamps: more than a second's worth at the highest rate, more than
// the kernel holds back; older ones are let go (their probes keep the batch's time).
constexpr std::size_t kMostUnstamped = 1 << 14;
// A batch sent this long ago without a stamp, and not one stamp read yet: the system does not
// stamp what this socket sends.
constexpr linktest::Nanos kStampsGiveUp = 200 * linktest::kMillisecond;
// A transmit stamp before the batch's own time, by more than the two clocks' conversion may be
// off, belongs to an earlier numbering: it is not this probe's.
constexpr linktest::Nanos kConversionSlack = 20'000;

// The socket numbers in 32 bits: the whole number of a stamp's id is the one nearest `near`.
std::uint64_t Unwrapped(std::uint32_t id, std::uint64_t near) {
  constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
  const std::uint64_t candidate = (near & ~(kWrap - 1)) | id;
  if (candidate + kWrap / 2 < near) return candidate + kWrap;
  if (candidate > near + kWrap / 2 && candidate >= kWrap) return candidate - kWrap;
  return candidate;
}

}  // namespace

ProbeIo::ProbeIo(int fd, const udp::NetAddress& target, bool details, bool segment)
    : fd_(fd),
      details_(details),
      port_(fd, DestinationOf(target), {},
            segment ? winsock::posix::Segmenting::kTowardLoopback
                    : winsock::posix::Segmenting::kNever),
      reader_(fd, details ? kWholeDatagram : linktest::kMaxProbeSize) {
  stamping_ = packets::native::EnableSendStamps(fd) == 0;
}

ProbeIo::~ProbeIo() {
  if (stamping_) packets::native::DisableSendStamps(fd_);
}

std::uint64_t ProbeIo::SendTimesTold() const {
  std::lock_guard lock(stampsMutex_);
  return sendTimesTold_;
}

void ProbeIo::AskReceiveBuffer(int bytes) { reader_.AskReceiveBuffer(bytes); }

std::size_t ProbeIo::Send(std::span<const linktest::OutgoingProbe> probes) {
  views_.clear();
  for (const linktest::OutgoingProbe& probe : probes) {
    views_.emplace_back(probe.bytes.data(), probe.bytes.size());
  }
  // Held across the send, so that a reader on another thread finds each stamp's batch entered:
  // the send never waits (the socket is non-blocking), and the reader holds it as briefly.
  std::lock_guard lock(stampsMutex_);
  messages_.clear();
  const packets::BatchOutcome outcome = port_.SendBatch(views_, messages_);
  if (stamping_) {
    // One number of the socket's per message: a datagram sent on its own, or a segmented run.
    std::uint64_t sequence = probes.front().sequence;
    for (const std::size_t carried : messages_) {
      Sent* last = unstamped_.empty() ? nullptr : &unstamped_.back();
      if (carried == 1 && last != nullptr && last->probesPerId == 1 &&
          last->firstId + last->ids == nextId_ && last->firstSequence + last->ids == sequence &&
          last->stamped == probes.front().sendTime) {
        ++last->ids;
      } else {
        if (unstamped_.size() == kMostUnstamped) unstamped_.pop_front();
        unstamped_.push_back({nextId_, 1, sequence, probes.front().sendTime, carried});
      }
      ++nextId_;
      sequence += carried;
    }
  } else {
    nextId_ += messages_.size();
  }
  if (outcome.sent < probes.size()) {
    lastSendError_ = outcome.error;
    // A failed send may have taken a number all the same (some kernels do): the stamps of what
    // went are read, and the numbering starts again.
    if (stamping_) Renumber();
  }
  return outcome.sent;
}

void ProbeIo::Renumber() {
  ReadStamps(linktest::WallToMonotonicOffset(linktest::WallNow, linktest::MonotonicNow));
  packets::native::DisableSendStamps(fd_);
  unstamped_.clear();
  nextId_ = 0;
  if (packets::native::EnableSendStamps(fd_) != 0) StopStamping();
}

void ProbeIo::StopStamping() {
  packets::native::DisableSendStamps(fd_);
  stamping_ = false;
  unstamped_.clear();
}

void ProbeIo::ReadStamps(linktest::Nanos wallToMonotonic) {
  if (!stamping_ || engine_ == nullptr) return;
  stampsRead_ += packets::native::ReadSendStamps(fd_, [&](const packets::native::SendStamp& s) {
    while (!unstamped_.empty()) {
      const Sent& oldest = unstamped_.front();
      const std::uint64_t id = Unwrapped(s.id, oldest.firstId);
      if (id < oldest.firstId) return;  // of a batch let go
      if (id >= oldest.firstId + oldest.ids) {
        unstamped_.pop_front();
        continue;
      }
      const linktest::Nanos sent = s.wallNs + wallToMonotonic;
      if (sent + kConversionSlack < oldest.stamped) return;
      const std::uint64_t first = oldest.firstSequence + (id - oldest.firstId) * oldest.probesPerId;
      for (std::uint64_t sequence = first; sequence < first + oldest.probesPerId; ++sequence) {
        engine_->SentAt(sequence, oldest.stamped, sent);
        ++sendTimesTold_;
      }
      if (id + 1 == oldest.firstId + oldest.ids) unstamped_.pop_front();
      return;
    }
  });
  if (stampsRead_ == 0 && !unstamped_.empty() &&
      linktest::MonotonicNow() - unstamped_.front().stamped > kStampsGiveUp) {
    StopStamping();
  }
}

void ProbeIo::ReadWaiting() {
  if (!stamping_ && !batchesShort_) {
    // Told here, not where the stamps stop: that may be inside the engine's send.
    engine_->SetMostPerBatch(kShortBatch);
    batchesShort_ = true;
  }
  // One conversion of the kernel's wall-clock times per read: a probe's transmit time and its
  // echo's receive time, converted alike, keep their difference.
  const linktest::Nanos offset =
      linktest::WallToMonotonicOffset(linktest::WallNow, linktest::MonotonicNow);
  {
    std::lock_guard lock(stampsMutex_);
    ReadStamps(offset);
  }
  linktest::Nanos now = linktest::MonotonicNow();
  reader_.ReadWaiting(
      [&](const DetailedDatagram& datagram) {
        if (datagram.truncated) return;
        // Never later than the moment it was read.
        const linktest::Nanos arrival = std::min(datagram.wallNs + offset, now);
        engine_->Receive(datagram.bytes, arrival,
                         details_ ? datagram.tos : std::optional<std::uint8_t>());
      },
      [&] {
        std::lock_guard lock(stampsMutex_);
        ReadStamps(offset);
        now = linktest::MonotonicNow();
      });
}

}  // namespace cli
