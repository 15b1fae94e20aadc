#include "udp/udp_endpoint.h"

#include <cstdio>

#include "platform/text/ansi.h"
#include "udp/winsock_error_text.h"
#include "udp/winsock_utilities.h"

namespace udp {

namespace {

constexpr int kAddressLength = static_cast<int>(sizeof(winsock::sockaddr_in));

winsock::sockaddr_in AddressRecord(std::int32_t port, winsock::u_long address) {
  winsock::sockaddr_in record{};
  record.sin_family = static_cast<std::int16_t>(winsock::AF_INET);
  record.sin_port = winsock::htons(static_cast<winsock::u_short>(port & 0xFFFF));
  record.sin_addr.s_addr = address;
  return record;
}

std::string UpperHex(unsigned value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%X", value);
  return digits;
}

}  // namespace

UdpEndpoint::UdpEndpoint(winsock::Winsock& sockets, LookupHandoff handoff)
    : sockets_(&sockets),
      thisIpKnown_(std::move(handoff.thisIpKnown)),
      lookup_(sockets, std::move(handoff.post)) {}

UdpStarted UdpEndpoint::Fail(std::string message) {
  // A pending lookup keeps Winsock started after this cleanup; the failed socket need not wait
  // for its answer.
  if (lookup_.Pending()) sockets_->closesocket(udpSocket_);
  sockets_->WSACleanup();
  return UdpStarted{std::move(message)};
}

winsock::sockaddr* UdpEndpoint::PeerRecord() {
  return reinterpret_cast<winsock::sockaddr*>(&peerAddr_);
}

UdpStarted UdpEndpoint::UdpStart(UdpSettings& settings) {
  DiscardLookup();
  if (settings.UdpEnabled == 0) {
    sockets_->WSACleanup();
    return {};
  }

  winsock::WSADATA data{};
  const int startup = sockets_->WSAStartup(kWinsockVersion, &data);
  if (startup != 0)
    return Fail(std::string("UDP Startup Error:") + text::kCr + WinsockErrorText(startup));
  if (data.wVersion != kWinsockVersion) return Fail("UDP Version Error:" + UpperHex(data.wVersion));

  udpSocket_ = sockets_->socket(winsock::AF_INET, winsock::SOCK_DGRAM, 0);
  if (udpSocket_ == winsock::INVALID_SOCKET) return Fail("UDP Could Not Create Host Socket.");
  winsock::u_long nonBlocking = 1;
  sockets_->ioctlsocket(udpSocket_, winsock::FIONBIO, &nonBlocking);

  if (!settings.MyIp.empty()) {
    thisIp_ = settings.MyIp;
  } else {
    const auto known = lookup_.Start([this](const std::string& text) {
      thisIp_ = text;
      if (thisIpKnown_) thisIpKnown_();
    });
    thisIp_ = known.value_or(std::string());
  }
  // Only the low 16 bits reach the socket, so 65536 and its multiples are port 0 too: left as
  // they are, a server would bind a port the system picks and a client would send to port 0.
  if ((settings.Port & 0xFFFF) == 0) settings.Port = kDefaultPort;
  localAddr_ = AddressRecord(settings.Port, winsock::INADDR_ANY);

  UdpStarted started;
  if (settings.UdpServer != 0) {
    if (sockets_->bind(udpSocket_, reinterpret_cast<const winsock::sockaddr*>(&localAddr_),
                       kAddressLength) != 0) {
      const int code = sockets_->WSAGetLastError();
      return Fail(std::string("UDP Host Socket Failed to Bind:") + text::kCr +
                  WinsockErrorText(code));
    }
    started.role = UdpRole::kServer;
  } else {
    if (settings.ExtIp.empty()) settings.ExtIp = kDefaultPeer;
    peerAddr_ = AddressRecord(settings.Port, winsock::inet_addr(settings.ExtIp.c_str()));
    started.role = UdpRole::kClient;
  }
  if (settings.TxInterval > 0) started.interval = settings.TxInterval;
  return started;
}

std::string UdpEndpoint::UdpReceive() {
  char buffer[kReceiveBufferSize];
  int length = kAddressLength;
  const int received =
      sockets_->recvfrom(udpSocket_, buffer, kReceiveBufferSize, 0, PeerRecord(), &length);
  if (received == winsock::SOCKET_ERROR) {
    lastResult_ = sockets_->WSAGetLastError();
    return {};
  }
  lastResult_ = received;
  return std::string(buffer, static_cast<std::size_t>(received));
}

void UdpEndpoint::UdpSend(const std::string& text) {
  // A length beyond what a datagram can carry is refused by sendto itself; clamping only keeps
  // the count within the call's int.
  const std::size_t limit = 0x7FFFFFFF;
  const int length = static_cast<int>(text.size() < limit ? text.size() : limit);
  const int sent =
      sockets_->sendto(udpSocket_, text.data(), length, 0, PeerRecord(), kAddressLength);
  lastResult_ = sent == winsock::SOCKET_ERROR ? sockets_->WSAGetLastError() : sent;
}

void UdpEndpoint::WSACleanup() {
  DiscardLookup();
  sockets_->WSACleanup();
}

void UdpEndpoint::DiscardLookup() {
  if (!lookup_.Pending()) return;
  lookup_.Discard();
  thisIp_.clear();
}

void UdpEndpoint::AdoptReceived(const NetAddress& sender, std::int32_t length) {
  lastResult_ = length;
  winsock::sockaddr_storage record{};
  if (sender.ToRecord(record) == kAddressLength) {
    peerAddr_ = reinterpret_cast<const winsock::sockaddr_in&>(record);
  }
}

void UdpEndpoint::AdoptNothingWaiting() { lastResult_ = winsock::WSAEWOULDBLOCK; }

std::int32_t UdpEndpoint::SendTo(const NetAddress& to, std::string_view bytes) {
  winsock::sockaddr_storage record{};
  const int recordLength = to.ToRecord(record);
  const std::size_t limit = 0x7FFFFFFF;
  const int length = static_cast<int>(bytes.size() < limit ? bytes.size() : limit);
  const int sent =
      sockets_->sendto(udpSocket_, bytes.data(), length, 0,
                       reinterpret_cast<const winsock::sockaddr*>(&record), recordLength);
  return sent == winsock::SOCKET_ERROR ? sockets_->WSAGetLastError() : sent;
}

}  // namespace udp
