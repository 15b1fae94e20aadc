#pragma once
// A stateful STAMP session-reflector (RFC 8762, section 4.3): each session (the sender's address
// and port) has its own sequence number from 0, so its sender can tell probes lost on the way
// there from answers lost on the way back. The answer carries the receive and transmit times, the
// sender's sequence, timestamp and error estimate, and the TTL the probe arrived with; it is as
// long as the probe. Anything that is not a STAMP session-sender packet is left alone, and
// counted. At most maxSessions sessions are kept; one idle for `idle` is forgotten, and a new
// session finds no room while all are busy (its probes are refused, and counted).
//
// No socket here: the caller hands in what it read and sends the answer with the probe's DSCP.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>

#include "linktest/clock.h"
#include "linktest/clock_sync.h"
#include "linktest/stamp_packet.h"

namespace linktest {

// A session's sender: its address as 16 bytes (IPv4 as mapped, or in the first four) and port.
struct ReflectorPeer {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;
  friend bool operator==(const ReflectorPeer&, const ReflectorPeer&) = default;
};

struct ReflectorOptions {
  std::size_t maxSessions = 10'000;
  Nanos idle = 60 * kSecond;
  std::function<ClockState()> clockState{};   // SystemClockState unless set
  std::function<std::int64_t()> wallClock{};  // WallNow unless set: the transmit timestamp
};

class StampReflector {
 public:
  explicit StampReflector(ReflectorOptions options = {});

  // The answer to `bytes` from `from`, received at receiveWallNs (the kernel's time of it, on the
  // wall clock) with the TTL or hop limit it came with, at `now` on the monotonic clock. False,
  // with out unchanged, when it is no STAMP probe or its session finds no room.
  bool Answer(const ReflectorPeer& from, std::span<const char> bytes, std::int64_t receiveWallNs,
              std::uint8_t ttl, Nanos now, std::string& out);

  std::uint64_t Answered() const { return answered_; }
  std::uint64_t Ignored() const { return ignored_; }  // not STAMP
  std::uint64_t Refused() const { return refused_; }  // no room for a new session
  std::size_t Sessions() const { return sessions_.size(); }

 private:
  struct PeerHash {
    std::size_t operator()(const ReflectorPeer& peer) const;
  };
  struct Session {
    std::uint32_t next = 0;
    Nanos lastSeen = 0;
  };
  void ForgetIdle(Nanos now);

  ReflectorOptions options_;
  std::unordered_map<ReflectorPeer, Session, PeerHash> sessions_;
  Nanos lastSweep_ = 0;
  ErrorEstimate error_{};
  Nanos clockAt_ = 0;
  bool clockKnown_ = false;
  std::uint64_t answered_ = 0;
  std::uint64_t ignored_ = 0;
  std::uint64_t refused_ = 0;
};

}  // namespace linktest
