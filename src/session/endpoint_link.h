#pragma once
// The endpoint as the link test and the echo role see it: one socket that sends (every send a
// row of the traffic log, as the operator's own), a peer to test toward, and capture all. The
// program implements it over its traffic; a test over a socket of its own. Datagrams read come
// the other way, through a LinkReader.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "capture/datagram.h"
#include "capture/read_answerer.h"
#include "linktest/clock.h"
#include "udp/net_address.h"

namespace session {

// Where a link test may go now, or why it may not start.
struct PeerChoice {
  std::optional<udp::NetAddress> peer;
  std::string refusal;  // for the operator, when there is no peer
};

class EndpointLink {
 public:
  virtual ~EndpointLink() = default;

  // The peer of a test starting now, as the endpoint sends to it at this moment: a client's peer;
  // a server's last sender, once it has heard from one since its start. A server that has heard
  // from no one, an endpoint that is not running, that reads nothing (no poll timer) or whose
  // peer did not resolve has none, and the refusal says why.
  virtual PeerChoice TestPeer() = 0;

  // Sends the bytes as one datagram from the endpoint's socket; true when they went out.
  virtual bool SendTo(const udp::NetAddress& to, std::span<const char> bytes) = 0;
  // The same with this TOS byte (DSCP and ECN) on this datagram alone; an endpoint that cannot
  // mark one datagram sends it with its own marking.
  virtual bool SendWithTos(const udp::NetAddress& to, std::span<const char> bytes,
                           std::uint8_t tos) {
    static_cast<void>(tos);
    return SendTo(to, bytes);
  }

  // The address and port a datagram to `to` leaves from; port 0 while the socket has none yet (a
  // client's before its first send), the null address when it is not known at all.
  virtual udp::NetAddress LocalToward(const udp::NetAddress& /*to*/) { return {}; }

  // Hands what capture all has read so far to LinkRole::DatagramRead now, rather than at the
  // endpoint's next tick; without capture all it does nothing (one read a tick stays the tick's).
  virtual void ReadWaiting() = 0;

  virtual bool CaptureAll() const = 0;
  // Switches capture all for the running endpoint only; EX.dat keeps the operator's setting.
  virtual void SetCaptureAll(bool on) = 0;

  // How long a datagram may wait to be read: the tick interval when the endpoint reads one a
  // tick, 0 with capture all.
  virtual linktest::Nanos ReadDelay() const = 0;

  // The datagrams the system has dropped on the endpoint's socket so far (its receive buffer
  // full), read now; 0 where it is not known.
  virtual std::uint64_t SystemDropped() { return 0; }

  // Answering as datagrams are read, on the capture-all reader's thread (see
  // Traffic::SetReadAnswerer); an endpoint without such a reader answers nothing there, and
  // every datagram comes to the LinkReader to answer.
  virtual void SetReadAnswerer(capture::ReadAnswerer* /*answerer*/) {}
  // The answerer is about to go (its owner's end): off the reader at once, nothing handed on.
  virtual void ReleaseReadAnswerer(capture::ReadAnswerer* /*answerer*/) {}
  // Nothing is answered on the reader while held: a link test of this copy.
  virtual void HoldReadAnswers(bool /*held*/) {}
  // The datagrams handed to the LinkReader now were answered on the reader already.
  virtual bool ReaderAnswers() const { return false; }
};

// What hears of every datagram the endpoint reads, and of its starts and stops: the link role in
// the program, the echo role alone in pellow-cli.
class LinkReader {
 public:
  virtual ~LinkReader() = default;
  // A datagram read from `from`, at arrival on the monotonic clock (linktest::MonotonicNow),
  // with the TTL and TOS byte it came with where the system told them.
  virtual void DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                            linktest::Nanos arrival, const capture::ArrivalMarks& marks) = 0;
  // The endpoint started (again).
  virtual void EndpointStarted() {}
  // The endpoint's socket is about to go (a restart, the exit).
  virtual void EndpointStopping() {}
};

}  // namespace session
