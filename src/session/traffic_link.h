#pragma once
// The endpoint as the link subsystem uses it (session::EndpointLink), over the program's traffic:
// probes and echoes go out as rows of the log, and every datagram read comes to the link role
// with its arrival on the monotonic clock. It also knows the peer a link test may start toward:
// whom the endpoint sends to at that moment: a client's peer, or the last sender of a server that
// has heard from one since its start.

#include "session/endpoint_link.h"
#include "session/traffic.h"
#include "udp/udp_endpoint.h"

namespace session {

class TrafficLink : public session::EndpointLink, public TrafficObserver {
 public:
  TrafficLink(Traffic& traffic, udp::UdpEndpoint& endpoint);
  ~TrafficLink() override;
  TrafficLink(const TrafficLink&) = delete;
  TrafficLink& operator=(const TrafficLink&) = delete;

  // Where the datagrams read go; none until set.
  void SetRole(session::LinkReader* role) { role_ = role; }

  // --- session::EndpointLink ---------------------------------------------------------------------
  session::PeerChoice TestPeer() override;
  bool SendTo(const udp::NetAddress& to, std::span<const char> bytes) override;
  bool SendWithTos(const udp::NetAddress& to, std::span<const char> bytes,
                   std::uint8_t tos) override;
  udp::NetAddress LocalToward(const udp::NetAddress& to) override {
    return traffic_->LocalToward(to);
  }
  void ReadWaiting() override { traffic_->ReadWaiting(); }
  bool CaptureAll() const override { return traffic_->CaptureAll(); }
  void SetCaptureAll(bool on) override { traffic_->SetCaptureAll(on); }
  linktest::Nanos ReadDelay() const override;
  std::uint64_t SystemDropped() override {
    traffic_->ReadSystemDrops();
    return traffic_->Log().Counts().droppedBySystem;
  }
  void SetReadAnswerer(capture::ReadAnswerer* answerer) override {
    traffic_->SetReadAnswerer(answerer);
  }
  void ReleaseReadAnswerer(capture::ReadAnswerer* answerer) override {
    traffic_->ReleaseReadAnswerer(answerer);
  }
  void HoldReadAnswers(bool held) override { traffic_->HoldReadAnswers(held); }
  bool ReaderAnswers() const override { return traffic_->ReaderAnswers(); }

  // --- TrafficObserver --------------------------------------------------------------------------
  void DatagramRead(const capture::LoggedDatagram& row) override;
  void EndpointStarted(const udp::UdpStarted& started) override;
  void EndpointStopping() override;

 private:
  Traffic* traffic_;
  udp::UdpEndpoint* endpoint_;
  session::LinkReader* role_ = nullptr;
  udp::UdpStarted started_;
  bool heard_ = false;  // a datagram read since the start
};

// The row's time, the kernel's receive time on the wall clock, on the monotonic clock the link
// test measures with (linktest::MonotonicOfWall): the arrival keeps the kernel's precision; it is
// never later than now.
linktest::Nanos MonotonicArrival(const capture::LoggedDatagram& row);

// Texts of the refused starts.
inline constexpr const char* kNotRunningText =
    "The UDP endpoint is not running: enable it in Setup first.";
inline constexpr const char* kNoTimerText =
    "The endpoint reads nothing without its poll timer: set a tick interval in Setup.";
inline constexpr const char* kNoSenderText =
    "This server has heard from no one yet: a link test goes to the last sender.";
inline constexpr const char* kNoPeerText =
    "The endpoint has no peer to send to: set the other IP in Setup.";

}  // namespace session
