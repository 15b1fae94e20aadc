#pragma once
// Keeps the echo role from feeding a loop. Two copies that both echo, facing each other, would
// bounce one datagram between them forever (at the path's full speed with capture all on). The
// loop needs both sides to keep echoing, so it is enough that one side stops; the question is
// only how to tell a bounce from a peer that legitimately sends the same bytes again.
//
// The rule: a datagram from a peer that is byte for byte the one this copy last echoed to that
// same peer, arriving within `window` of that echo, is taken as our own echo coming back. The
// first maxBounces such bounces in a row are still echoed; the next is refused, and the loop
// ends there. A different datagram from the peer, or the same one once `window` has passed since
// our last echo to it, starts afresh.
//
// Why this rule and not another:
// - Not echoing our own probes would not help: the loop can start from any datagram (a Send
//   typed on either copy, a third party spoofing one copy's address).
// - A rate cap alone slows the loop down but never ends it.
// - Every datagram of a link test, and every automatic line, differs from the one before, so they
//   never count as bounces; only a peer repeating identical bytes quickly meets the rule, and
//   even it gets maxBounces + 1 echoes per window. Allowing a few bounces before refusing keeps
//   an operator pressing Send a few times with the same text from missing an echo.
// - A loop costs at most about 2 * (maxBounces + 1) datagrams, and nothing is changed in the
//   datagrams echoed (an echo must return the bytes unchanged, so no hop mark is possible).
//
// The window must be longer than our echo takes to come back: with capture all that is the
// path's round trip; reading once a tick, add both copies' tick intervals (LoopWindowFor).
// Peers are remembered up to a fixed number, the least recently heard from forgotten first.
// Not thread-safe: one reader calls it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "linktest/clock.h"

namespace linktest {

struct EchoPeer {
  std::uint32_t address = 0;  // IPv4, in any fixed byte order
  std::uint16_t port = 0;
  friend bool operator==(const EchoPeer&, const EchoPeer&) = default;
};

struct EchoGuardLimits {
  Nanos window = kSecond;
  int maxBounces = 3;
  std::size_t peers = 64;
};

// A window for an echo that reads once per tickInterval (0: capture all): one second, or two
// tick intervals and half a second when that is longer.
Nanos LoopWindowFor(Nanos tickInterval);

class EchoLoopGuard {
 public:
  explicit EchoLoopGuard(EchoGuardLimits limits = {});

  // Whether bytes, just read from peer at now, may be echoed to it. A true answer counts as the
  // echo having gone out.
  [[nodiscard]] bool AllowEcho(const EchoPeer& peer, std::span<const char> bytes, Nanos now);

  // Forgets every peer (the echo role was switched off or the endpoint restarted).
  void Clear();
  std::uint64_t Refused() const { return refused_; }

 private:
  struct Remembered {
    EchoPeer peer;
    bool echoed = false;
    std::string lastEcho;
    Nanos lastEchoAt = 0;
    Nanos lastHeard = 0;
    int bounces = 0;
  };
  Remembered& Find(const EchoPeer& peer, Nanos now);

  EchoGuardLimits limits_;
  std::vector<Remembered> peers_;
  std::uint64_t refused_ = 0;
};

}  // namespace linktest
