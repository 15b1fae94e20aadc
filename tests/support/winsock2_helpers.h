#pragma once
// Small helpers for the tests of the Winsock 2 calls: address records of either family from
// text, sends, bounded receives, and binds to a free port picked at random.

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/winsock/address_text.h"
#include "platform/winsock/winsock.h"

namespace winsock::testing {

inline int Start(Winsock& ws) {
  WSADATA data{};
  return ws.WSAStartup(257, &data);
}

// A record and its length, for bind and sendto.
struct Record {
  sockaddr_storage storage{};
  int length = 0;
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

inline Record V4(const std::string& address, u_short port) {
  sockaddr_in record{};
  record.sin_family = static_cast<std::int16_t>(AF_INET);
  record.sin_port = htons(port);
  const auto bytes = ParseIpv4Text(address);
  if (bytes) std::memcpy(&record.sin_addr.s_addr, bytes->data(), bytes->size());
  Record out;
  std::memcpy(&out.storage, &record, sizeof record);
  out.length = sizeof record;
  return out;
}

inline Record V6(const std::string& address, u_short port, u_long scopeId = 0) {
  sockaddr_in6 record{};
  record.sin6_family = static_cast<std::uint16_t>(AF_INET6);
  record.sin6_port = htons(port);
  const auto bytes = ParseIpv6Text(address);
  if (bytes) std::memcpy(record.sin6_addr.s6_addr, bytes->data(), bytes->size());
  record.sin6_scope_id = scopeId;
  Record out;
  std::memcpy(&out.storage, &record, sizeof record);
  out.length = sizeof record;
  return out;
}

inline SOCKET OpenNonBlocking(Winsock& ws, int family) {
  const SOCKET s = ws.socket(family, SOCK_DGRAM, 0);
  u_long on = 1;
  if (s != INVALID_SOCKET) ws.ioctlsocket(s, FIONBIO, &on);
  return s;
}

inline int SetInt(Winsock& ws, SOCKET s, int level, int name, std::uint32_t value) {
  return ws.setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

inline std::uint32_t GetInt(Winsock& ws, SOCKET s, int level, int name) {
  std::uint32_t value = 0xDEADBEEF;
  int length = sizeof value;
  ws.getsockopt(s, level, name, reinterpret_cast<char*>(&value), &length);
  return value;
}

// Binds to `address` (either family) on a free port picked at random from a range the system
// does not hand out by itself, trying a bounded number of ports; 0 when none could be bound.
template <class MakeRecord>
u_short BindSomewhere(Winsock& ws, SOCKET s, MakeRecord&& recordFor) {
  static thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> ports(20000, 32000);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto port = static_cast<u_short>(ports(random));
    const Record local = recordFor(port);
    if (ws.bind(s, local.Get(), local.length) == 0) return port;
    if (ws.WSAGetLastError() != WSAEADDRINUSE) return 0;
  }
  return 0;
}

inline int SendText(Winsock& ws, SOCKET s, const std::string& bytes, const Record& to) {
  return ws.sendto(s, bytes.data(), static_cast<int>(bytes.size()), 0, to.Get(), to.length);
}

struct Received {
  int result = SOCKET_ERROR;
  int error = 0;
  std::string bytes;
  sockaddr_storage from{};
  int fromLength = 0;

  const sockaddr_in6& From6() const { return *reinterpret_cast<const sockaddr_in6*>(&from); }
  const sockaddr_in& From4() const { return *reinterpret_cast<const sockaddr_in*>(&from); }
  std::string FromText() const {
    if (from.ss_family == AF_INET6) {
      Ipv6Bytes bytes6{};
      std::memcpy(bytes6.data(), From6().sin6_addr.s6_addr, bytes6.size());
      return Ipv6Text(bytes6);
    }
    Ipv4Bytes bytes4{};
    std::memcpy(bytes4.data(), &From4().sin_addr.s_addr, bytes4.size());
    return Ipv4Text(bytes4);
  }
};

// One receive, polling a non-blocking socket until something other than "would block" comes
// back; gives up after about two seconds.
inline Received ReceiveWithin(Winsock& ws, SOCKET s, int bufferSize = 2048) {
  Received received;
  std::vector<char> buffer(static_cast<std::size_t>(bufferSize));
  for (int attempt = 0; attempt < 2000; ++attempt) {
    received.fromLength = sizeof received.from;
    received.result =
        ws.recvfrom(s, buffer.data(), bufferSize, 0, reinterpret_cast<sockaddr*>(&received.from),
                    &received.fromLength);
    if (received.result != SOCKET_ERROR) {
      received.bytes.assign(buffer.data(), static_cast<std::size_t>(received.result));
      received.error = 0;
      return received;
    }
    received.error = ws.WSAGetLastError();
    if (received.error != WSAEWOULDBLOCK) return received;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return received;
}

}  // namespace winsock::testing
