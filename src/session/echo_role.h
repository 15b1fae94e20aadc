#pragma once
// The echo role: every datagram the endpoint reads goes straight back to its sender, its bytes
// unchanged, through the endpoint's own socket (so it is a row of the traffic log, and the main
// window's EClbl, which shows the operator's own sends, stays as it was). It reads as the
// endpoint does: everything with capture all, one datagram a tick otherwise.
//
// Two copies echoing each other would bounce datagrams forever; linktest::EchoLoopGuard ends
// that after a few bounces (a peer sending us back, within the loop window, bytes we echoed to
// it), and never echoes to this copy's own port on one of its own addresses. The window follows how
// long our reads may wait (LoopWindowFor).
//
// With capture all the echo goes out from the capture reader's thread as each datagram is read
// (capture::ReadAnswerer, set on the link while the role is on), not at the GUI's next drain;
// without it, one a tick from the tick's read as ever. The guard is then the reader's: it is
// handed over with the reader stopped (the link's switch), and whatever touches it here first
// takes the answerer off the link. The counts are atomics, read from any thread.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "capture/read_answerer.h"
#include "linktest/echo_loop_guard.h"
#include "session/endpoint_link.h"

namespace session {

class EchoRole {
 public:
  explicit EchoRole(EndpointLink& link) : link_(&link), answerer_(*this) {}
  ~EchoRole();
  EchoRole(const EchoRole&) = delete;
  EchoRole& operator=(const EchoRole&) = delete;

  bool On() const { return on_; }
  // Switching on or off starts the loop guard afresh. Off, nothing more is echoed from the
  // moment it returns.
  void SetOn(bool on);

  // A datagram read from `from` at `now`. Echoed when the role is on, nothing holds echoes back
  // (a link test of this copy, say), the reader has not echoed it already and the guard lets
  // it through.
  void DatagramRead(const udp::NetAddress& from, std::span<const char> bytes, linktest::Nanos now);

  // The endpoint started again: peers heard before are forgotten.
  void EndpointRestarted();

  // Leaves STAMP session-sender packets alone on the reader: the STAMP reflector beside this
  // role answers them (on the GUI's thread, where the link role hands them to it first).
  void SetLeaveStamp(bool leave);

  std::uint64_t Echoed() const { return echoed_.load(std::memory_order_relaxed); }
  std::uint64_t Refused() const { return refused_.load(std::memory_order_relaxed); }
  // Echoes the guard let through that the socket could not send.
  std::uint64_t Failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  // The role as the reader's answerer.
  class ReaderEcho : public capture::ReadAnswerer {
   public:
    explicit ReaderEcho(EchoRole& role) : role_(&role) {}
    bool Answer(const capture::RawAddress& from, std::span<const char> bytes, std::int64_t timeNs,
                capture::ReaderSocket& socket) override;
    void Sent(int winsockError) override;

   private:
    EchoRole* role_;
  };

  // Takes the answerer off the link, and puts it back when the role is on.
  void Detach() { link_->SetReadAnswerer(nullptr); }
  void Attach() {
    if (on_) link_->SetReadAnswerer(&answerer_);
  }
  void NewGuard(linktest::Nanos readDelay);
  void LearnOwnEndpoint(const udp::NetAddress& local);
  bool Allow(const linktest::EchoPeer& from, std::span<const char> bytes, linktest::Nanos now);
  static void Count(std::atomic<std::uint64_t>& count) {
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  EndpointLink* link_;
  bool on_ = false;
  bool leaveStamp_ = false;
  linktest::Nanos guardDelay_ = -1;  // the read delay the guard's window was made for
  // Made only while the role is on: its tables are a few hundred kilobytes that a copy which
  // never echoes has no use for.
  std::optional<linktest::EchoLoopGuard> guard_;
  bool ownKnown_ = false;  // the guard knows this copy's own port and addresses
  // The reader's wall clock on the monotonic one, taken afresh every so often: the guard's
  // window is a second, and three clock reads a datagram would cost more than the echo.
  linktest::Nanos wallToMonotonic_ = 0;
  std::int64_t offsetTakenAt_ = 0;
  // Written by one thread at a time (the reader's while it answers), read by any.
  std::atomic<std::uint64_t> echoed_{0};
  std::atomic<std::uint64_t> failed_{0};
  std::atomic<std::uint64_t> refused_{0};  // the guard's
  ReaderEcho answerer_;
};

// The echo's line of a command's summary: "echoed N, M refused as an echo loop", and ", K failed"
// when sends failed.
std::string EchoSummaryText(const EchoRole& role);

// The guard's name for a peer: its whole address (an IPv4-mapped one as IPv4), scope and port.
linktest::EchoPeer EchoPeerOf(const udp::NetAddress& address);
linktest::EchoPeer EchoPeerOf(const capture::RawAddress& address);

}  // namespace session
