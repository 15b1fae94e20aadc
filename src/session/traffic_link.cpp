#include "session/traffic_link.h"

#include <algorithm>

namespace session {
namespace {

std::optional<udp::NetAddress> AddressOf(const winsock::sockaddr_in& record) {
  return udp::NetAddress::FromRecord(reinterpret_cast<const winsock::sockaddr*>(&record),
                                     static_cast<int>(sizeof record));
}

}  // namespace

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
  if (started_.role == udp::UdpRole::kClient) return {clientPeer_, {}};
  if (!heard_) return {std::nullopt, kNoSenderText};
  // The server answers whoever sent last, and so does its test.
  return {AddressOf(endpoint_->PeerAddr()), {}};
}

bool TrafficLink::SendTo(const udp::NetAddress& to, std::span<const char> bytes) {
  return !udp::IsWinsockError(traffic_->SendTo(to, std::string_view(bytes.data(), bytes.size())));
}

linktest::Nanos TrafficLink::ReadDelay() const {
  if (traffic_->CaptureReaderRunning()) return 0;
  return static_cast<linktest::Nanos>(std::max(started_.interval, 0)) * linktest::kMillisecond;
}

void TrafficLink::DatagramRead(const capture::LoggedDatagram& row) {
  if (row.status != capture::RowStatus::kOk || row.peer == nullptr) return;
  heard_ = true;
  if (role_ == nullptr) return;
  role_->DatagramRead(*row.peer, row.bytes, MonotonicArrival(row));
}

void TrafficLink::EndpointStarted(const udp::UdpStarted& started) {
  started_ = started;
  heard_ = false;
  clientPeer_.reset();
  if (started.role == udp::UdpRole::kClient) clientPeer_ = AddressOf(endpoint_->PeerAddr());
  if (role_ != nullptr) role_->EndpointStarted();
}

void TrafficLink::EndpointStopping() {
  started_ = udp::UdpStarted{};
  if (role_ != nullptr) role_->EndpointStopping();
}

}  // namespace session
