/*
 * Answers STAMP probes through the endpoint's link while switched on, and tells the caller whether
 * a datagram was taken.
 */
#include "linkui/stamp_role.h"

#include "session/reflector_peer.h"

namespace linkui {
void StampRole::SetOn(bool on) {
  // Switching on twice keeps the running sessions.
  if (on && !on_) reflector_ = linktest::StampReflector{};
  on_ = on;
}

bool StampRole::DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                             linktest::Nanos arrival, const capture::ArrivalMarks& marks) {
  if (!on_) return false;
  // Answer gives false for a refusal as well as for something that is no probe; only this count
  // tells them apart.
  const std::uint64_t refusedBefore = reflector_.Refused();
  // The kernel's receive time back on the wall clock, as the answer's receive timestamp.
  const std::int64_t receivedWall = linktest::WallNow() - (linktest::MonotonicNow() - arrival);
  if (!reflector_.Answer(session::StampPeerOf(from), bytes, receivedWall, marks.ttl, arrival,
                         answer_)) {
    return reflector_.Refused() != refusedBefore;
  }
  const bool sent =
      marks.tosKnown ? link_->SendWithTos(from, answer_, marks.tos) : link_->SendTo(from, answer_);
  if (!sent) ++sendFailures_;
  return true;
}

}  // namespace linkui
