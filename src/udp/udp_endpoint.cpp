#include "udp/udp_endpoint.h"

#include <cstdio>
#include <cstring>

#include "platform/text/ansi.h"
#include "udp/winsock_error_text.h"
#include "udp/winsock_utilities.h"

namespace udp {

namespace {

constexpr int kAddressLength = static_cast<int>(sizeof(winsock::sockaddr_in));
constexpr int kAddressLength6 = static_cast<int>(sizeof(winsock::sockaddr_in6));

// Keeps the low 16 bits, so 70000 becomes port 4464 and -1 becomes 65535.
std::uint16_t PortOf(std::int32_t setting) { return static_cast<std::uint16_t>(setting & 0xFFFF); }

// The port comes in host order and is converted here; the address must already be in network
// order, as inet_addr returns it.
winsock::sockaddr_in AddressRecord(std::int32_t port, winsock::u_long address) {
  winsock::sockaddr_in record{};
  record.sin_family = static_cast<std::int16_t>(winsock::AF_INET);
  record.sin_port = winsock::htons(PortOf(port));
  record.sin_addr.s_addr = address;
  return record;
}

winsock::sockaddr_storage Stored(const winsock::sockaddr_in& record) {
  winsock::sockaddr_storage storage{};
  std::memcpy(&storage, &record, sizeof record);
  return storage;
}

winsock::sockaddr_storage Stored(const NetAddress& address) {
  winsock::sockaddr_storage storage{};
  address.ToRecord(storage);
  return storage;
}

std::optional<NetAddress> AddressOf(const winsock::sockaddr_storage& storage) {
  return NetAddress::FromRecord(reinterpret_cast<const winsock::sockaddr*>(&storage),
                                static_cast<int>(sizeof storage));
}

// The null address of a family with a port: sends to it fail (WSAEADDRNOTAVAIL).
NetAddress NoPeer(int family, std::uint16_t port) {
  if (family == winsock::AF_INET6) return NetAddress::Ipv6({}, port);
  return NetAddress::Ipv4(winsock::INADDR_ANY, port);
}

// An unsigned of 32 bits needs at most 8 digits and the terminator, so 16 characters are enough.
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

UdpStarted UdpEndpoint::Fail(std::string message, int code) {
  joined_.reset();
  broadcasting_ = false;
  dualStack_ = false;
  // A pending lookup keeps Winsock started after this cleanup; the failed socket need not wait
  // for its answer.
  if (lookup_.Pending()) sockets_->closesocket(udpSocket_);
  sockets_->WSACleanup();
  return UdpStarted{result::Result<>::Fail(std::move(message), code, result::FailureKind::kSocket)};
}

UdpStarted UdpEndpoint::FailWith(const std::string& what, int code) {
  return Fail("UDP Host Socket Failed to " + what + ":" + text::kCr + WinsockErrorText(code), code);
}

// Follows the socket, not the record at hand, so a record passed with this length must first be
// brought to family_, as FitPeerToFamily and InSocketFamily do.
int UdpEndpoint::RecordLength() const {
  return family_ == winsock::AF_INET6 ? kAddressLength6 : kAddressLength;
}

UdpStarted UdpEndpoint::UdpStart(UdpSettings& settings, const ReachSettings& reach) {
  DiscardLookup();
  LeaveGroup();
  failedJoin_.reset();
  broadcasting_ = false;
  dualStack_ = false;
  keepPeer_ = false;
  if (settings.UdpEnabled == 0) {
    sockets_->WSACleanup();
    return {};
  }

  winsock::WSADATA data{};
  const int startup = sockets_->WSAStartup(kWinsockVersion, &data);
  if (startup != 0)
    return Fail(std::string("UDP Startup Error:") + text::kCr + WinsockErrorText(startup), startup);
  if (data.wVersion != kWinsockVersion) return Fail("UDP Version Error:" + UpperHex(data.wVersion));

  family_ = reach.Ipv6 ? winsock::AF_INET6 : winsock::AF_INET;
  udpSocket_ = sockets_->socket(family_, winsock::SOCK_DGRAM, 0);
  if (udpSocket_ == winsock::INVALID_SOCKET) return Fail("UDP Could Not Create Host Socket.");
  winsock::u_long nonBlocking = 1;
  sockets_->ioctlsocket(udpSocket_, winsock::FIONBIO, &nonBlocking);
  if (reach.Ipv6) {
    // One socket for both families: IPv4 peers come and go as ::ffff:a.b.c.d.
    const int error =
        SetFlagOption(*sockets_, udpSocket_, winsock::IPPROTO_IPV6, winsock::IPV6_V6ONLY, false);
    if (error != 0) return FailWith("Take IPv4", error);
  }
  if (reach.Broadcast) {
    const int error =
        SetFlagOption(*sockets_, udpSocket_, winsock::SOL_SOCKET, winsock::SO_BROADCAST, true);
    if (error != 0) return FailWith("Allow Broadcast", error);
  }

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
  localRecord_ = reach.Ipv6 ? Stored(NetAddress::Ipv6({}, PortOf(settings.Port)))
                            : Stored(AddressRecord(settings.Port, winsock::INADDR_ANY));
  FitPeerToFamily();

  UdpStarted started;
  if (settings.UdpServer != 0) {
    if (auto failed = StartServer(reach)) return *failed;
    started.role = UdpRole::kServer;
  } else {
    if (auto failed = StartClient(settings, reach)) return *failed;
    started.role = UdpRole::kClient;
  }
  broadcasting_ = reach.Broadcast;
  dualStack_ = reach.Ipv6;
  if (settings.TxInterval > 0) started.interval = settings.TxInterval;
  return started;
}

std::optional<UdpStarted> UdpEndpoint::StartServer(const ReachSettings& reach) {
  if (sockets_->bind(udpSocket_, reinterpret_cast<const winsock::sockaddr*>(&localRecord_),
                     RecordLength()) != 0) {
    const int code = sockets_->WSAGetLastError();
    return Fail(std::string("UDP Host Socket Failed to Bind:") + text::kCr + WinsockErrorText(code),
                code);
  }
  if (reach.MulticastGroup.empty()) return std::nullopt;
  const JoinOutcome join = JoinGroup(*sockets_, udpSocket_, family_, reach);
  if (!join.membership) {
    failedJoin_ = JoinFailure{reach.MulticastGroup, join.error};
    return FailWith("Join " + reach.MulticastGroup, join.error);
  }
  joined_ = join.membership;
  joinedInterface_ = reach.MulticastInterface;
  return std::nullopt;
}

// The default peer is written back into the caller's settings, so the caller sees the ExtIp
// actually used.
std::optional<UdpStarted> UdpEndpoint::StartClient(UdpSettings& settings,
                                                   const ReachSettings& reach) {
  if (settings.ExtIp.empty()) {
    settings.ExtIp = reach.MulticastGroup.empty() ? kDefaultPeer : reach.MulticastGroup;
  }
  if (!reach.InUse()) {
    // As it always was: dotted IPv4 through inet_addr, anything else 255.255.255.255.
    peerRecord_ = Stored(AddressRecord(settings.Port, winsock::inet_addr(settings.ExtIp.c_str())));
    return std::nullopt;
  }
  const std::uint16_t port = PortOf(settings.Port);
  auto peer = NetAddress::ParseHost(settings.ExtIp, port);
  // An IPv6 peer needs the IPv6 socket; a text that is no address is never a broadcast.
  if (peer && !reach.Ipv6 && !peer->Ipv4Address()) peer.reset();
  if (peer && reach.Ipv6) peer = peer->Mapped();
  if (peer && !reach.Ipv6 && peer->family() == NetAddress::Family::kIpv6) {
    peer = NetAddress::Ipv4(*peer->Ipv4Address(), port);
  }
  // A text that gave no usable peer does not fail the start; the null address takes its place and
  // the sends report the error.
  peerRecord_ = Stored(peer ? *peer : NoPeer(family_, port));
  if (peer && peer->IsMulticast()) {
    const int error = SetGroupSendOptions(*sockets_, udpSocket_, *peer, reach);
    if (error != 0) return FailWith("Set Multicast", error);
  }
  // Replies to a broadcast or group datagram come from single hosts; adopting one as the peer
  // would turn the next send into a unicast to that host.
  keepPeer_ = reach.Broadcast || (peer && peer->IsMulticast());
  return std::nullopt;
}

void UdpEndpoint::FitPeerToFamily() {
  const auto peer = AddressOf(peerRecord_);
  if (!peer) return;
  const auto fitted = InSocketFamily(*peer);
  peerRecord_ = Stored(fitted ? *fitted : NoPeer(family_, 0));
}

void UdpEndpoint::LeaveGroup() {
  // The qualifier is needed: inside the class the plain name finds this member, not the free
  // function.
  if (joined_) udp::LeaveGroup(*sockets_, udpSocket_, *joined_);
  joined_.reset();
}

// An empty result can mean a failure or a datagram of 0 bytes; lastResult_ tells them apart, 0 for
// the latter and a code from 10000 up for the former. After a failure the peer and lastSender_ are
// unchanged.
std::string UdpEndpoint::UdpReceive() {
  char buffer[kReceiveBufferSize];
  winsock::sockaddr_storage sender = peerRecord_;
  int length = RecordLength();
  const int received = sockets_->recvfrom(udpSocket_, buffer, kReceiveBufferSize, 0,
                                          reinterpret_cast<winsock::sockaddr*>(&sender), &length);
  if (received == winsock::SOCKET_ERROR) {
    lastResult_ = sockets_->WSAGetLastError();
    return {};
  }
  lastResult_ = received;
  lastSender_ = AddressOf(sender);
  if (!keepPeer_) peerRecord_ = sender;
  // Built with the count, so zero bytes inside the datagram survive.
  return std::string(buffer, static_cast<std::size_t>(received));
}

void UdpEndpoint::UdpSend(const std::string& text) {
  // A length beyond what a datagram can carry is refused by sendto itself; clamping only keeps
  // the count within the call's int.
  const std::size_t limit = 0x7FFFFFFF;
  const int length = static_cast<int>(text.size() < limit ? text.size() : limit);
  const int sent =
      sockets_->sendto(udpSocket_, text.data(), length, 0,
                       reinterpret_cast<const winsock::sockaddr*>(&peerRecord_), RecordLength());
  lastSendCode_ = sent == winsock::SOCKET_ERROR ? sockets_->WSAGetLastError() : 0;
  lastResult_ = sent == winsock::SOCKET_ERROR ? lastSendCode_ : sent;
}

// The group is left first, while the socket is still open. Discarding the lookup gives back the
// Winsock start it holds, which would otherwise keep the socket alive past the last call.
void UdpEndpoint::WSACleanup() {
  LeaveGroup();
  DiscardLookup();
  sockets_->WSACleanup();
}

void UdpEndpoint::DiscardLookup() {
  // Without a pending lookup the address text already found is kept, even across a cleanup.
  if (!lookup_.Pending()) return;
  lookup_.Discard();
  thisIp_.clear();
}

winsock::sockaddr_in UdpEndpoint::LocalAddr() const {
  winsock::sockaddr_in record{};
  if (localRecord_.ss_family == winsock::AF_INET)
    std::memcpy(&record, &localRecord_, sizeof record);
  return record;
}

winsock::sockaddr_in UdpEndpoint::PeerAddr() const {
  winsock::sockaddr_in record{};
  if (peerRecord_.ss_family == winsock::AF_INET) std::memcpy(&record, &peerRecord_, sizeof record);
  return record;
}

NetAddress UdpEndpoint::Local() const { return AddressOf(localRecord_).value_or(NetAddress{}); }

NetAddress UdpEndpoint::Peer() const { return AddressOf(peerRecord_).value_or(NetAddress{}); }

std::optional<NetAddress> UdpEndpoint::JoinedGroup() const {
  if (!joined_) return std::nullopt;
  return joined_->group;
}

void UdpEndpoint::AdoptReceived(const NetAddress& sender, std::int32_t length) {
  lastResult_ = length;
  lastSender_ = sender;
  if (keepPeer_) return;
  // The sender may come in either family, so it is converted first; one that does not fit the
  // socket leaves the old peer in place.
  if (const auto fitted = InSocketFamily(sender)) peerRecord_ = Stored(*fitted);
}

std::optional<NetAddress> UdpEndpoint::InSocketFamily(const NetAddress& address) const {
  if (family_ == winsock::AF_INET6) return address.Mapped();
  const auto v4 = address.Ipv4Address();
  if (!v4) return std::nullopt;
  return NetAddress::Ipv4(*v4, address.Port());
}

void UdpEndpoint::AdoptNothingWaiting() { lastResult_ = winsock::WSAEWOULDBLOCK; }

SendResult UdpEndpoint::SendTo(const NetAddress& to, std::string_view bytes) {
  winsock::sockaddr_storage record{};
  // An address the socket's family cannot take goes as given, for sendto to refuse with its code.
  const int recordLength = InSocketFamily(to).value_or(to).ToRecord(record);
  const std::size_t limit = 0x7FFFFFFF;
  const int length = static_cast<int>(bytes.size() < limit ? bytes.size() : limit);
  const int sent =
      sockets_->sendto(udpSocket_, bytes.data(), length, 0,
                       reinterpret_cast<const winsock::sockaddr*>(&record), recordLength);
  if (sent == winsock::SOCKET_ERROR) return SendFailed(sockets_->WSAGetLastError());
  return static_cast<std::size_t>(sent);
}

std::size_t UdpEndpoint::SendMany(const NetAddress& to, std::span<const std::string_view> datagrams,
                                  std::int32_t& code) {
  code = 0;
  if (datagrams.empty()) return 0;
  winsock::sockaddr_storage record{};
  const int recordLength = InSocketFamily(to).value_or(to).ToRecord(record);
  const int sent = sockets_->SendToMany(
      udpSocket_, datagrams, reinterpret_cast<const winsock::sockaddr*>(&record), recordLength);
  const std::size_t went = sent == winsock::SOCKET_ERROR ? 0 : static_cast<std::size_t>(sent);
  if (went < datagrams.size()) code = sockets_->WSAGetLastError();
  return went;
}

SendResult UdpEndpoint::SendTo(const NetAddress& to, std::string_view bytes, std::uint8_t tos) {
  // An IPv4 peer, plain or mapped on a dual-stack socket, takes the IPv4 TOS byte; the system
  // looks at no IPv6 traffic class on its way.
  const bool v4 = family_ == winsock::AF_INET || to.Ipv4Address().has_value();
  const int level = v4 ? winsock::IPPROTO_IP : winsock::IPPROTO_IPV6;
  const int name = v4 ? winsock::IP_TOS : winsock::IPV6_TCLASS;
  std::uint32_t own = 0;
  int ownLength = sizeof own;
  if (sockets_->getsockopt(udpSocket_, level, name, reinterpret_cast<char*>(&own), &ownLength) ==
      winsock::SOCKET_ERROR) {
    return SendFailed(sockets_->WSAGetLastError());
  }
  const std::uint32_t value = tos;
  if (value != own &&
      sockets_->setsockopt(udpSocket_, level, name, reinterpret_cast<const char*>(&value),
                           sizeof value) == winsock::SOCKET_ERROR) {
    return SendFailed(sockets_->WSAGetLastError());
  }
  SendResult sent = SendTo(to, bytes);
  if (value != own) {
    sockets_->setsockopt(udpSocket_, level, name, reinterpret_cast<const char*>(&own), sizeof own);
  }
  return sent;
}

}  // namespace udp
