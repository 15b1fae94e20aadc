/*
 * Tells a loop from ordinary traffic by comparing each datagram with the bytes last echoed to the
 * same peer. AllowEcho gets the peer's entry from Find, which makes one or recycles the stalest,
 * and then updates its echo text, echo time and bounce count. Every lookup renews lastHeard,
 * refused datagrams included, which keeps a looping peer's entry fresh.
 */
#include "linktest/echo_loop_guard.h"

#include <algorithm>
#include <cstring>

namespace linktest {

Nanos LoopWindowFor(Nanos tickInterval) {
  // The second term takes over above a 250 ms tick; at 1 s the window is 2.5 s.
  return std::max(kSecond, 2 * tickInterval + kSecond / 2);
}

EchoLoopGuard::EchoLoopGuard(EchoGuardLimits limits) : limits_(limits) {
  limits_.peers = std::max<std::size_t>(limits_.peers, 1);
  peers_.reserve(limits_.peers);
}

EchoLoopGuard::Remembered& EchoLoopGuard::Find(const EchoPeer& peer, Nanos now) {
  auto found = std::find_if(peers_.begin(), peers_.end(),
                            [&](const Remembered& r) { return r.peer == peer; });
  if (found == peers_.end()) {
    if (peers_.size() < limits_.peers) {
      found = peers_.emplace(peers_.end());
    } else {
      found = std::min_element(
          peers_.begin(), peers_.end(),
          [](const Remembered& a, const Remembered& b) { return a.lastHeard < b.lastHeard; });
    }
    *found = Remembered{peer, false, {}, 0, now, 0};
  }
  found->lastHeard = now;
  return *found;
}

bool EchoLoopGuard::AllowEcho(const EchoPeer& peer, std::span<const char> bytes, Nanos now) {
  Remembered& remembered = Find(peer, now);
  const bool sameAsLastEcho =
      remembered.echoed && remembered.lastEcho.size() == bytes.size() &&
      std::memcmp(remembered.lastEcho.data(), bytes.data(), bytes.size()) == 0;
  const bool bounce = sameAsLastEcho && now - remembered.lastEchoAt <= limits_.window;
  if (bounce) {
    if (remembered.bounces >= limits_.maxBounces) {
      // lastEchoAt stays put, so refusals do not lengthen the window.
      ++refused_;
      return false;
    }
    ++remembered.bounces;
  } else {
    remembered.bounces = 0;
    if (!sameAsLastEcho) remembered.lastEcho.assign(bytes.data(), bytes.size());
  }
  remembered.echoed = true;
  remembered.lastEchoAt = now;
  return true;
}

void EchoLoopGuard::Clear() {
  peers_.clear();
  refused_ = 0;
}

}  // namespace linktest
