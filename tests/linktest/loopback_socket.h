#pragma once
// A non-blocking UDP socket on 127.0.0.1 at a port the system picks, over plain POSIX calls, for
// the link test's loopback tests: the engine itself only sees bytes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "linktest/clock.h"

namespace testing_support {

class LoopbackSocket {
 public:
  LoopbackSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address = Address(0);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackSocket() { ::close(fd_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool IsOpen() const { return fd_ >= 0 && port_ != 0; }
  std::uint16_t Port() const { return port_; }
  int Descriptor() const { return fd_; }

  static sockaddr_in Address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  bool SendTo(const sockaddr_in& to, std::span<const char> bytes) {
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(bytes.size());
  }
  bool SendTo(std::uint16_t port, std::span<const char> bytes) {
    return SendTo(Address(port), bytes);
  }

  // Waits until a datagram is there or the monotonic clock reaches `until`.
  void WaitUntil(linktest::Nanos until) {
    const linktest::Nanos wait = std::max<linktest::Nanos>(until - linktest::MonotonicNow(), 0);
    const timespec timeout{static_cast<time_t>(wait / linktest::kSecond),
                           static_cast<long>(wait % linktest::kSecond)};
    pollfd entry{fd_, POLLIN, 0};
    ::ppoll(&entry, 1, &timeout, nullptr);
  }

  // Hands every datagram waiting to onDatagram(bytes, from, arrival).
  template <class OnDatagram>
  void ReceiveAll(OnDatagram&& onDatagram) {
    char buffer[4096];
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 0) return;
      onDatagram(std::span<const char>(buffer, static_cast<std::size_t>(n)), from,
                 linktest::MonotonicNow());
    }
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace testing_support
