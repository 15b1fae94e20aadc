#include "session/traffic_link.h"

#include <algorithm>

#include "linktest/probe_format.h"

namespace session {

// The link test's largest probe is what the endpoint receives whole: a longer echo would come
// back "too long, dropped" and count as lost.
static_assert(linktest::kMaxProbeSize == capture::kLargestReceived);

linktest::Nanos MonotonicArrival(const capture::LoggedDatagram& row) {
  return linktest::MonotonicOfWall(row.timeNs);
}

TrafficLink::TrafficLink(Traffic& traffic, udp::UdpEndpoint& endpoint)
    : traffic_(&traffic), endpoint_(&endpoint) {
  traffic_->AddObserver(this);
}

TrafficLink::~TrafficLink() { traffic_->RemoveObserver(this); }

session::PeerChoice TrafficLink::TestPeer() {
  if (started_.role == udp::UdpRole::kNone) return {std::nullopt, kNotRunningText};
  if (started_.interval <= 0) return {std::nullopt, kNoTimerText};
  if (started_.role == udp::UdpRole::kServer && !heard_) return {std::nullopt, kNoSenderText};
  // Whom the endpoint sends to now, of either family: a client's peer (a reply may have moved
  // it, as it moves the operator's Send), the server's last sender.
  const udp::NetAddress peer = endpoint_->Peer();
  // A client whose other IP did not resolve sends to the null address, which fails.
  const auto v4 = peer.Ipv4Address();
  const bool null = v4 ? *v4 == 0 : peer.WithPort(0) == udp::NetAddress::Ipv6({});
  if (null || peer.Port() == 0) return {std::nullopt, kNoPeerText};
  return {peer, {}};
}

bool TrafficLink::SendTo(const udp::NetAddress& to, std::span<const char> bytes) {
  return traffic_->SendTo(to, std::string_view(bytes.data(), bytes.size())).Ok();
}

bool TrafficLink::SendWithTos(const udp::NetAddress& to, std::span<const char> bytes,
                              std::uint8_t tos) {
  return traffic_->SendTo(to, std::string_view(bytes.data(), bytes.size()), tos).Ok();
}

linktest::Nanos TrafficLink::ReadDelay() const {
  if (traffic_->CaptureReaderRunning()) return 0;
  return static_cast<linktest::Nanos>(std::max(started_.interval, 0)) * linktest::kMillisecond;
}

void TrafficLink::DatagramRead(const capture::LoggedDatagram& row) {
  if (row.status != capture::RowStatus::kOk || row.peer == nullptr) return;
  heard_ = true;
  if (role_ == nullptr) return;
  role_->DatagramRead(*row.peer, row.bytes, MonotonicArrival(row), row.marks);
}

void TrafficLink::EndpointStarted(const udp::UdpStarted& started) {
  started_ = started;
  heard_ = false;
  if (role_ != nullptr) role_->EndpointStarted();
}

void TrafficLink::EndpointStopping() {
  started_ = udp::UdpStarted{};
  if (role_ != nullptr) role_->EndpointStopping();
}

}  // namespace session
