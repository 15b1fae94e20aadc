#include "linktest/stamp_reflector.h"

#include <utility>

namespace linktest {

StampReflector::StampReflector(ReflectorOptions options) : options_(std::move(options)) {
  if (!options_.clockState) options_.clockState = SystemClockState;
  if (!options_.wallClock) options_.wallClock = WallNow;
}

std::size_t StampReflector::PeerHash::operator()(const ReflectorPeer& peer) const {
  std::size_t hash = peer.port;
  for (const std::uint8_t byte : peer.address) hash = hash * 131 + byte;
  return hash;
}

void StampReflector::ForgetIdle(Nanos now) {
  std::erase_if(sessions_,
                [&](const auto& entry) { return now - entry.second.lastSeen >= options_.idle; });
  lastSweep_ = now;
}

bool StampReflector::Answer(const ReflectorPeer& from, std::span<const char> bytes,
                            std::int64_t receiveWallNs, std::uint8_t ttl, Nanos now,
                            std::string& out) {
  const std::optional<StampSenderPacket> probe = ParseStampSender(bytes);
  if (!probe) {
    ++ignored_;
    return false;
  }
  // A sweep a second at most: the cost of forgetting stays off the path of each answer.
  if (now - lastSweep_ >= kSecond) ForgetIdle(now);
  auto session = sessions_.find(from);
  if (session == sessions_.end()) {
    if (sessions_.size() >= options_.maxSessions) ForgetIdle(now);
    if (sessions_.size() >= options_.maxSessions) {
      ++refused_;
      return false;
    }
    session = sessions_.emplace(from, Session{}).first;
  }
  session->second.lastSeen = now;
  // The clock's state asked once a second, not once a probe (a system call each).
  if (!clockKnown_ || now - clockAt_ >= kSecond) {
    const ClockState clock = options_.clockState();
    error_ = ErrorEstimate::Of(clock.synchronised, clock.errorSeconds);
    clockAt_ = now;
    clockKnown_ = true;
  }
  StampReflectorPacket answer;
  answer.sequence = session->second.next++;
  answer.error = error_;
  answer.receiveTimestamp = NtpOfWall(receiveWallNs);
  answer.senderSequence = probe->sequence;
  answer.senderTimestamp = probe->timestamp;
  answer.senderError = probe->error;
  answer.senderTtl = ttl;
  out.assign(bytes.size(), '\0');
  // Stamped last, as close to the send as this layer gets.
  answer.timestamp = NtpOfWall(options_.wallClock());
  WriteStampReflector(answer, out);
  ++answered_;
  return true;
}

}  // namespace linktest
