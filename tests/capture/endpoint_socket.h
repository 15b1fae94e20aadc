#pragma once
// A socket set up as the endpoint's server sets up its own: Winsock, non-blocking, bound to a free
// port on every local address (0.0.0.0).

#include <string>

#include "platform/winsock/winsock.h"
#include "support/loopback_peer.h"

namespace capture::testing_sockets {

class EndpointSocket {
 public:
  EndpointSocket() {
    winsock::WSADATA data{};
    sockets.WSAStartup(257, &data);
    socket = sockets.socket(winsock::AF_INET, winsock::SOCK_DGRAM, 0);
    winsock::u_long on = 1;
    sockets.ioctlsocket(socket, winsock::FIONBIO, &on);
    for (int attempt = 0; attempt < 200 && port == 0; ++attempt) {
      winsock::sockaddr_in record{};
      record.sin_family = winsock::AF_INET;
      record.sin_port = winsock::htons(testing_support::RandomPort());
      record.sin_addr.s_addr = winsock::INADDR_ANY;
      if (sockets.bind(socket, reinterpret_cast<const winsock::sockaddr*>(&record), 16) == 0) {
        port = winsock::ntohs(record.sin_port);
      }
    }
  }
  ~EndpointSocket() { sockets.WSACleanup(); }
  EndpointSocket(const EndpointSocket&) = delete;
  EndpointSocket& operator=(const EndpointSocket&) = delete;

  // One read as the endpoint makes it: into a 2048-byte buffer. The bytes, or nothing with the
  // Winsock code in error.
  std::optional<std::string> Read(int& error) {
    char buffer[2048];
    winsock::sockaddr_in from{};
    int length = 16;
    const int got = sockets.recvfrom(socket, buffer, sizeof buffer, 0,
                                     reinterpret_cast<winsock::sockaddr*>(&from), &length);
    if (got < 0) {
      error = sockets.WSAGetLastError();
      return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(got));
  }

  // Reads as the endpoint does until something other than "nothing waiting" comes, a bounded
  // number of times: the bytes, or nothing with the Winsock code in error.
  std::optional<std::string> ReadNext(int& error) {
    std::optional<std::string> got;
    testing_support::PollUntil([&] {
      error = 0;
      got = Read(error);
      return got.has_value() || error != winsock::WSAEWOULDBLOCK;
    });
    return got;
  }

  winsock::Winsock sockets;
  winsock::SOCKET socket = winsock::INVALID_SOCKET;
  winsock::u_short port = 0;
};

}  // namespace capture::testing_sockets
