#pragma once
// A UDP socket on 127.0.0.1 for tests to talk to the program's endpoint: its own Winsock object,
// bound to a free port, with sends and receives that give up after a bounded time.

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "platform/winsock/winsock.h"

namespace testing_support {

inline winsock::u_long LoopbackAddress() { return winsock::inet_addr("127.0.0.1"); }

inline winsock::sockaddr_in LoopbackRecord(winsock::u_short port) {
  winsock::sockaddr_in record{};
  record.sin_family = winsock::AF_INET;
  record.sin_port = winsock::htons(port);
  record.sin_addr.s_addr = LoopbackAddress();
  return record;
}

// A port picked at random from a range that the system does not hand out by itself.
inline winsock::u_short RandomPort() {
  static thread_local std::mt19937 random{std::random_device{}()};
  return static_cast<winsock::u_short>(std::uniform_int_distribution<int>(20000, 32000)(random));
}

struct Datagram {
  std::string bytes;
  winsock::sockaddr_in from{};
};

class LoopbackPeer {
 public:
  LoopbackPeer() {
    winsock::WSADATA data{};
    ws_.WSAStartup(257, &data);
    socket_ = ws_.socket(winsock::AF_INET, winsock::SOCK_DGRAM, 0);
    winsock::u_long on = 1;
    ws_.ioctlsocket(socket_, winsock::FIONBIO, &on);
    for (int attempt = 0; attempt < 200 && port_ == 0; ++attempt) {
      const winsock::u_short candidate = RandomPort();
      const winsock::sockaddr_in record = LoopbackRecord(candidate);
      if (ws_.bind(socket_, reinterpret_cast<const winsock::sockaddr*>(&record), 16) == 0) {
        port_ = candidate;
      }
    }
  }
  ~LoopbackPeer() { ws_.WSACleanup(); }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  winsock::u_short Port() const { return port_; }

  bool SendTo(winsock::u_short port, const std::string& bytes) {
    return SendTo(LoopbackRecord(port), bytes);
  }
  bool SendTo(const winsock::sockaddr_in& to, const std::string& bytes) {
    return ws_.sendto(socket_, bytes.data(), static_cast<int>(bytes.size()), 0,
                      reinterpret_cast<const winsock::sockaddr*>(&to),
                      16) == static_cast<int>(bytes.size());
  }

  // Takes every datagram that is waiting, without waiting for more.
  void Drain() {
    std::string buffer(70000, '\0');
    winsock::sockaddr_in from{};
    int length = 16;
    while (ws_.recvfrom(socket_, buffer.data(), static_cast<int>(buffer.size()), 0,
                        reinterpret_cast<winsock::sockaddr*>(&from), &length) >= 0) {
    }
  }

  // The datagram waiting now, if one is: for a test that an answer did not come (a datagram
  // sent on loopback is in the receiver's queue when its send returns).
  std::optional<Datagram> ReceiveWaiting() {
    std::string buffer(70000, '\0');
    Datagram got;
    int length = 16;
    const int n = ws_.recvfrom(socket_, buffer.data(), static_cast<int>(buffer.size()), 0,
                               reinterpret_cast<winsock::sockaddr*>(&got.from), &length);
    if (n < 0) return std::nullopt;
    got.bytes.assign(buffer.data(), static_cast<std::size_t>(n));
    return got;
  }

  // The next datagram, waiting at most about two seconds.
  std::optional<Datagram> Receive() {
    std::string buffer(70000, '\0');
    for (int attempt = 0; attempt < 2000; ++attempt) {
      Datagram got;
      int length = 16;
      const int n = ws_.recvfrom(socket_, buffer.data(), static_cast<int>(buffer.size()), 0,
                                 reinterpret_cast<winsock::sockaddr*>(&got.from), &length);
      if (n >= 0) {
        got.bytes.assign(buffer.data(), static_cast<std::size_t>(n));
        return got;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  }

 private:
  winsock::Winsock ws_;
  winsock::SOCKET socket_ = winsock::INVALID_SOCKET;
  winsock::u_short port_ = 0;
};

// Waits, a bounded number of times, for `poll` to see a datagram (true), pausing between tries:
// a datagram sent on loopback is normally there at once, but not always on a loaded machine.
template <class Poll>
bool PollUntil(Poll&& poll) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    if (poll()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace testing_support
