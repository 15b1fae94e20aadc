#include "cli/datagram_socket.h"

#include "udp/udp_endpoint.h"
#include "udp/winsock_error_text.h"

namespace cli {

namespace {

bool IsAnyAddress(const udp::NetAddress& address) {
  return address.WithPort(0) == udp::NetAddress() ||
         address.WithPort(0) == udp::NetAddress::Ipv6({});
}

}  // namespace

WinsockSession::WinsockSession(winsock::Winsock& sockets) : sockets_(&sockets) {
  winsock::WSADATA data{};
  startupError_ = sockets_->WSAStartup(udp::kWinsockVersion, &data);
}

WinsockSession::~WinsockSession() {
  if (startupError_ == 0) sockets_->WSACleanup();
}

std::string SocketFailureText(std::string_view what, int code) {
  return std::string(what) + " failed: " + udp::WinsockErrorText(code);
}

Checked<std::shared_ptr<DatagramSocket>> DatagramSocket::Open(winsock::Winsock& sockets,
                                                              const udp::NetAddress& local,
                                                              const udp::ReachSettings& reach) {
  using Result = Checked<std::shared_ptr<DatagramSocket>>;
  const int family = reach.Ipv6 ? winsock::AF_INET6 : winsock::AF_INET;
  const winsock::SOCKET handle = sockets.socket(family, winsock::SOCK_DGRAM, 0);
  if (handle == winsock::INVALID_SOCKET) {
    return Result::Fail(SocketFailureText("socket", sockets.WSAGetLastError()));
  }
  // Owned from here on, so each failure return below closes the handle through the destructor. The
  // error code is read while the object still exists, before closesocket could change it.
  std::shared_ptr<DatagramSocket> socket(new DatagramSocket(sockets, handle, family));
  winsock::u_long nonBlocking = 1;
  if (sockets.ioctlsocket(handle, winsock::FIONBIO, &nonBlocking) != 0) {
    return Result::Fail(SocketFailureText("ioctlsocket", sockets.WSAGetLastError()));
  }
  if (reach.Ipv6) {
    // One socket for both families, as the endpoint's.
    const int error =
        udp::SetFlagOption(sockets, handle, winsock::IPPROTO_IPV6, winsock::IPV6_V6ONLY, false);
    if (error != 0) return Result::Fail(SocketFailureText("setsockopt IPV6_V6ONLY", error));
  }
  if (reach.Broadcast) {
    const int error =
        udp::SetFlagOption(sockets, handle, winsock::SOL_SOCKET, winsock::SO_BROADCAST, true);
    if (error != 0) return Result::Fail(SocketFailureText("setsockopt SO_BROADCAST", error));
  }
  if (local.Port() != 0 || !IsAnyAddress(local)) {
    winsock::sockaddr_storage record{};
    const int length = socket->InFamily(local).ToRecord(record);
    if (sockets.bind(handle, reinterpret_cast<const winsock::sockaddr*>(&record), length) != 0) {
      return Result::Fail(SocketFailureText("bind to " + local.Text(), sockets.WSAGetLastError()));
    }
  }
  return socket;
}

Checked<std::shared_ptr<DatagramSocket>> DatagramSocket::OpenToward(winsock::Winsock& sockets,
                                                                    const udp::NetAddress& target,
                                                                    std::uint16_t fromPort,
                                                                    udp::ReachSettings reach) {
  if (!target.Ipv4Address()) reach.Ipv6 = true;
  const udp::NetAddress local =
      reach.Ipv6 ? udp::NetAddress::Ipv6({}, fromPort) : udp::NetAddress().WithPort(fromPort);
  auto opened = Open(sockets, local, reach);
  if (!opened || !target.IsMulticast()) return opened;
  const Checked<bool> set = (*opened)->SetGroupOptions(target, reach);
  if (!set) return Checked<std::shared_ptr<DatagramSocket>>::Fail(set.Text());
  return opened;
}

DatagramSocket::~DatagramSocket() {
  // The group is left while the handle is still open; joined_ is empty unless Join succeeded.
  if (joined_) udp::LeaveGroup(*sockets_, socket_, *joined_);
  sockets_->closesocket(socket_);
}

Checked<bool> DatagramSocket::Join(const udp::ReachSettings& reach) {
  const udp::JoinOutcome join = udp::JoinGroup(*sockets_, socket_, family_, reach);
  if (!join.membership) {
    return Checked<bool>::Fail(SocketFailureText("join " + reach.MulticastGroup, join.error));
  }
  joined_ = join.membership;
  return true;
}

Checked<bool> DatagramSocket::SetGroupOptions(const udp::NetAddress& group,
                                              const udp::ReachSettings& reach) {
  const int error = udp::SetGroupSendOptions(*sockets_, socket_, group, reach);
  if (error != 0) {
    return Checked<bool>::Fail(
        SocketFailureText("the options of group " + group.HostText(), error));
  }
  return true;
}

udp::NetAddress DatagramSocket::InFamily(const udp::NetAddress& address) const {
  if (family_ == winsock::AF_INET6) return address.Mapped();
  return address;
}

int DatagramSocket::SendTo(const udp::NetAddress& to, std::string_view bytes) {
  winsock::sockaddr_storage record{};
  const int length = InFamily(to).ToRecord(record);
  const int sent = sockets_->sendto(socket_, bytes.data(), static_cast<int>(bytes.size()), 0,
                                    reinterpret_cast<const winsock::sockaddr*>(&record), length);
  if (sent == winsock::SOCKET_ERROR) return sockets_->WSAGetLastError();
  return 0;
}

std::optional<ReceivedDatagram> DatagramSocket::Receive(int& code) {
  winsock::sockaddr_storage from{};
  int length = static_cast<int>(sizeof from);
  const int received = sockets_->recvfrom(socket_, buffer_.data(), static_cast<int>(buffer_.size()),
                                          0, reinterpret_cast<winsock::sockaddr*>(&from), &length);
  if (received == winsock::SOCKET_ERROR) {
    const int error = sockets_->WSAGetLastError();
    // An empty queue is no failure: WSAEWOULDBLOCK becomes code 0, and callers tell it from an
    // error by the code alone, as both return nothing.
    code = error == winsock::WSAEWOULDBLOCK ? 0 : error;
    return std::nullopt;
  }
  code = 0;
  ReceivedDatagram got;
  const auto sender =
      udp::NetAddress::FromRecord(reinterpret_cast<const winsock::sockaddr*>(&from), length);
  if (sender) {
    const auto v4 = sender->Ipv4Address();
    got.from = v4 ? udp::NetAddress::Ipv4(*v4, sender->Port()) : *sender;
  }
  // A length of 0 is a valid empty datagram: it comes back as a value with empty bytes, not as
  // nothing.
  got.bytes.assign(buffer_.data(), static_cast<std::size_t>(received));
  return got;
}

int DatagramSocket::Descriptor() const { return sockets_->NativeDescriptor(socket_); }

}  // namespace cli
