#pragma once
// The STAMP reflector role of the running program (Link > Reflect STAMP): every STAMP probe the
// endpoint reads is answered as a stateful session-reflector (linktest::StampReflector) through
// the endpoint's own socket, so the answer is a row of the traffic log like any send. What is
// not a STAMP probe is left to the echo role. The answer carries the TTL the probe arrived with
// and leaves with the probe's TOS byte (its DSCP), as the RFC asks; where the system told
// neither, it says TTL 0 ("not known") and leaves with the socket's own marking.

#include <cstdint>
#include <span>
#include <string>

#include "linktest/stamp_reflector.h"
#include "session/endpoint_link.h"

namespace linkui {

class StampRole {
 public:
  explicit StampRole(session::EndpointLink& link) : link_(&link) {}

  bool On() const { return on_; }
  // Switching on starts with no sessions.
  void SetOn(bool on);

  // A datagram read from `from` at arrival (monotonic), with the TTL and TOS it came with. True
  // when the role took it: a STAMP probe answered, or refused for want of room for its session.
  bool DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                    linktest::Nanos arrival, const capture::ArrivalMarks& marks = {});

  std::uint64_t Answered() const { return reflector_.Answered(); }
  std::uint64_t SendFailures() const { return sendFailures_; }

 private:
  session::EndpointLink* link_;
  bool on_ = false;
  linktest::StampReflector reflector_;
  std::string answer_;
  std::uint64_t sendFailures_ = 0;
};

}  // namespace linkui
