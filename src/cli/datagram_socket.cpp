#include "cli/datagram_socket.h"

#include "cli/host_address.h"
#include "udp/udp_endpoint.h"
#include "udp/winsock_error_text.h"

namespace cli {

namespace {

constexpr int kAddressLength = static_cast<int>(sizeof(winsock::sockaddr_in));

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
                                                              winsock::u_long address,
                                                              winsock::u_short port) {
  using Result = Checked<std::shared_ptr<DatagramSocket>>;
  const winsock::SOCKET handle = sockets.socket(winsock::AF_INET, winsock::SOCK_DGRAM, 0);
  if (handle == winsock::INVALID_SOCKET) {
    return Result::Fail(SocketFailureText("socket", sockets.WSAGetLastError()));
  }
  std::shared_ptr<DatagramSocket> socket(new DatagramSocket(sockets, handle));
  winsock::u_long nonBlocking = 1;
  if (sockets.ioctlsocket(handle, winsock::FIONBIO, &nonBlocking) != 0) {
    return Result::Fail(SocketFailureText("ioctlsocket", sockets.WSAGetLastError()));
  }
  if (port != 0 || address != winsock::INADDR_ANY) {
    const winsock::sockaddr_in local = AddressRecord(address, port);
    if (sockets.bind(handle, reinterpret_cast<const winsock::sockaddr*>(&local), kAddressLength) !=
        0) {
      const int code = sockets.WSAGetLastError();
      winsock::in_addr shown{address};
      return Result::Fail(SocketFailureText(
          "bind to " + std::string(sockets.inet_ntoa(shown)) + ":" + std::to_string(port), code));
    }
  }
  return socket;
}

DatagramSocket::~DatagramSocket() { sockets_->closesocket(socket_); }

int DatagramSocket::SendTo(const winsock::sockaddr_in& to, std::string_view bytes) {
  const int sent =
      sockets_->sendto(socket_, bytes.data(), static_cast<int>(bytes.size()), 0,
                       reinterpret_cast<const winsock::sockaddr*>(&to), kAddressLength);
  if (sent == winsock::SOCKET_ERROR) return sockets_->WSAGetLastError();
  return 0;
}

std::optional<ReceivedDatagram> DatagramSocket::Receive(int& code) {
  ReceivedDatagram got;
  int length = kAddressLength;
  const int received =
      sockets_->recvfrom(socket_, buffer_.data(), static_cast<int>(buffer_.size()), 0,
                         reinterpret_cast<winsock::sockaddr*>(&got.from), &length);
  if (received == winsock::SOCKET_ERROR) {
    const int error = sockets_->WSAGetLastError();
    code = error == winsock::WSAEWOULDBLOCK ? 0 : error;
    return std::nullopt;
  }
  code = 0;
  got.bytes.assign(buffer_.data(), static_cast<std::size_t>(received));
  return got;
}

int DatagramSocket::Descriptor() const { return sockets_->NativeDescriptor(socket_); }

}  // namespace cli
