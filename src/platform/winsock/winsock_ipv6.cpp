// The IPv6 side of the Winsock layer: the AF_INET6 paths of bind, recvfrom and sendto, and the
// address text conversions inet_pton and inet_ntop.

#include <cstring>

#include "platform/winsock/address_text.h"
#include "platform/winsock/error_map.h"
#include "platform/winsock/posix_ipv6.h"
#include "platform/winsock/posix_options.h"
#include "platform/winsock/winsock.h"

namespace winsock {
namespace {

// Shorter records are refused. A longer length, such as the 128 bytes of a sockaddr_storage, is
// accepted, and just the first 28 bytes are read.
constexpr int kAddressLength6 = static_cast<int>(sizeof(sockaddr_in6));
constexpr Ipv4Bytes kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF};

// Port and flow information are copied without a byte swap, and recvfrom6 copies them back the
// same way, so an Endpoint6 holds them in the record's own byte order.
posix::Endpoint6 EndpointOf(const sockaddr_in6& record) {
  posix::Endpoint6 endpoint;
  std::memcpy(endpoint.address.data(), record.sin6_addr.s6_addr, endpoint.address.size());
  endpoint.port = record.sin6_port;
  endpoint.flowInfo = record.sin6_flowinfo;
  endpoint.scopeId = record.sin6_scope_id;
  return endpoint;
}

bool IsNull(const Ipv6Bytes& address) {
  static constexpr Ipv6Bytes kAny{};
  return address == kAny || (IsV4Mapped(address) && MappedIpv4(address) == Ipv4Bytes{});
}

}  // namespace

int Winsock::bind6(int fd, const sockaddr* name, int namelen) {
  if (name == nullptr || namelen < kAddressLength6) return Fail(WSAEFAULT);
  // The record is copied out because a sockaddr is less strictly aligned than a sockaddr_in6.
  sockaddr_in6 record{};
  std::memcpy(&record, name, sizeof record);
  if (record.sin6_family != AF_INET6) return Fail(WSAEAFNOSUPPORT);
  // A nonzero local port is the sign that the socket is bound. The address is checked first, so a
  // bad record gives its own code even on a bound socket.
  std::uint16_t port = 0;
  const posix::Outcome known = posix::LocalPort(fd, port);
  if (known.error != 0) return Fail(WinsockErrorOf(known.error));
  if (port != 0) return Fail(WSAEINVAL);  // bound already
  const posix::Outcome bound = posix::Bind6(fd, EndpointOf(record));
  if (bound.error != 0) return Fail(WinsockErrorOf(bound.error));
  return 0;
}

int Winsock::recvfrom6(int fd, char* buf, int len, sockaddr* from, int* fromlen) {
  char none = 0;
  posix::Endpoint6 sender;
  // On success the value is the datagram's full size, which may exceed len; that is how truncation
  // shows. A 1500-byte datagram read with len 1000 gives 1500 and fails below.
  const posix::Outcome received =
      posix::ReceiveFrom6(fd, buf != nullptr ? buf : &none, static_cast<std::size_t>(len), sender);
  if (received.error != 0) return Fail(WinsockErrorOf(received.error));
  // As on IPv4: an oversized datagram is dropped whole and the sender record stays as it was.
  if (received.value > len) return Fail(WSAEMSGSIZE);
  // With a null from, fromlen is not touched. Otherwise from must have room for all 28 bytes and
  // fromlen must not be null.
  if (from != nullptr) {
    sockaddr_in6 record{};
    record.sin6_family = static_cast<std::uint16_t>(AF_INET6);
    record.sin6_port = sender.port;
    record.sin6_flowinfo = sender.flowInfo;
    std::memcpy(record.sin6_addr.s6_addr, sender.address.data(), sender.address.size());
    record.sin6_scope_id = sender.scopeId;
    std::memcpy(from, &record, sizeof record);
    *fromlen = kAddressLength6;
  }
  return static_cast<int>(received.value);
}

// Returns the code instead of calling Fail, so the last error is left for the caller to set. The
// endpoint is filled in once the family is right, even if a later check refuses it, so use it only
// when the result is 0.
int Winsock::Refusal6(int fd, const sockaddr* to, int tolen, posix::Endpoint6& endpoint) {
  if (to == nullptr || tolen < kAddressLength6) return WSAEFAULT;
  sockaddr_in6 record{};
  std::memcpy(&record, to, sizeof record);
  if (record.sin6_family != AF_INET6) return WSAEAFNOSUPPORT;
  endpoint = EndpointOf(record);
  // The null address and port are refused as on IPv4, the mapped 0.0.0.0 with them.
  if (IsNull(endpoint.address) || endpoint.port == 0) return WSAEADDRNOTAVAIL;
  if (IsV4Mapped(endpoint.address) && MappedIpv4(endpoint.address) == kBroadcast) {
    int allowed = 0;
    const posix::Outcome asked = posix::GetIntOption(fd, posix::IntOption::kBroadcast, allowed);
    if (asked.error != 0 || allowed == 0) return WSAEACCES;
  }
  return 0;
}

int Winsock::sendto6(int fd, const char* buf, int len, const sockaddr* to, int tolen) {
  posix::Endpoint6 endpoint;
  if (const int refused = Refusal6(fd, to, tolen, endpoint); refused != 0) return Fail(refused);
  const char none = 0;
  const posix::Outcome sent =
      posix::SendTo6(fd, buf != nullptr ? buf : &none, static_cast<std::size_t>(len), endpoint);
  if (sent.error != 0) return Fail(WinsockErrorOf(sent.error));
  return static_cast<int>(sent.value);
}

// A text that does not parse gives 0 and leaves both the last error and pAddrBuf unchanged. On
// success the buffer receives the address bytes in network order.
int Winsock::inet_pton(int Family, const char* pszAddrString, void* pAddrBuf) {
  if (pszAddrString == nullptr || pAddrBuf == nullptr) return Fail(WSAEFAULT);
  if (Family == AF_INET) {
    const auto address = ParseIpv4Text(pszAddrString);
    if (!address) return 0;
    std::memcpy(pAddrBuf, address->data(), address->size());
    return 1;
  }
  if (Family == AF_INET6) {
    const auto address = ParseIpv6Text(pszAddrString);
    if (!address) return 0;
    std::memcpy(pAddrBuf, address->data(), address->size());
    return 1;
  }
  return Fail(WSAEAFNOSUPPORT);
}

// The family is checked before the pointers, so an unsupported one gives WSAEAFNOSUPPORT even with
// null arguments. A null pAddr is formatted as the zero address, but that text is never handed
// out.
const char* Winsock::inet_ntop(int Family, const void* pAddr, char* pStringBuf,
                               std::size_t StringBufSize) {
  std::string text;
  if (Family == AF_INET) {
    Ipv4Bytes address{};
    if (pAddr != nullptr) std::memcpy(address.data(), pAddr, address.size());
    text = Ipv4Text(address);
  } else if (Family == AF_INET6) {
    Ipv6Bytes address{};
    if (pAddr != nullptr) std::memcpy(address.data(), pAddr, address.size());
    text = Ipv6Text(address);
  } else {
    Fail(WSAEAFNOSUPPORT);
    return nullptr;
  }
  if (pAddr == nullptr || pStringBuf == nullptr || StringBufSize <= text.size()) {
    Fail(WSA_INVALID_PARAMETER);
    return nullptr;
  }
  std::memcpy(pStringBuf, text.c_str(), text.size() + 1);
  return pStringBuf;
}

}  // namespace winsock
