#include "cli/stamp_io.h"

namespace cli {
namespace {
// The Winsock layer's family numbers, before the POSIX headers make AF_INET a macro of theirs.
constexpr int kWinsockInet = winsock::AF_INET;
}  // namespace
}  // namespace cli

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace cli {
namespace {

constexpr std::size_t kBatch = 64;
constexpr std::size_t kControlBytes = 256;  // a timestamp, a TOS and a TTL, with room to spare

udp::NetAddress FromPosix(const sockaddr_storage& record) {
  if (record.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(record);
    return udp::NetAddress::Ipv4(v4.sin_addr.s_addr, ntohs(v4.sin_port));
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(record);
  winsock::Ipv6Bytes bytes{};
  std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
  const udp::NetAddress address =
      udp::NetAddress::Ipv6(bytes, ntohs(v6.sin6_port), v6.sin6_scope_id);
  if (const auto v4 = address.Ipv4Address(); v4 && address.IsV4Mapped()) {
    return udp::NetAddress::Ipv4(*v4, address.Port());
  }
  return address;
}

// The POSIX record of an address for a socket of the family given; its length.
socklen_t ToPosix(const udp::NetAddress& address, bool ipv6Socket, sockaddr_storage& out) {
  out = {};
  winsock::sockaddr_storage record{};
  const udp::NetAddress fitted = ipv6Socket ? address.Mapped() : address;
  fitted.ToRecord(record);
  if (record.ss_family == kWinsockInet) {
    const auto& from = reinterpret_cast<const winsock::sockaddr_in&>(record);
    auto& v4 = reinterpret_cast<sockaddr_in&>(out);
    v4.sin_family = AF_INET;
    v4.sin_port = from.sin_port;
    std::memcpy(&v4.sin_addr, &from.sin_addr, 4);
    return sizeof(sockaddr_in);
  }
  const auto& from = reinterpret_cast<const winsock::sockaddr_in6&>(record);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
  v6.sin6_family = AF_INET6;
  v6.sin6_port = from.sin6_port;
  std::memcpy(&v6.sin6_addr, &from.sin6_addr, 16);
  v6.sin6_scope_id = from.sin6_scope_id;
  return sizeof(sockaddr_in6);
}

void On(int fd, int level, int name) {
  const int one = 1;
  setsockopt(fd, level, name, &one, sizeof one);
}

}  // namespace

DetailedSocketIo::DetailedSocketIo(int fd, std::size_t largest)
    : fd_(fd), largest_(largest), buffers_(kBatch * largest) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    ipv6_ = bound.ss_family == AF_INET6;
  }
  On(fd, SOL_SOCKET, SO_TIMESTAMPNS);
  On(fd, IPPROTO_IP, IP_RECVTOS);
  On(fd, IPPROTO_IP, IP_RECVTTL);
  if (ipv6_) {
    On(fd, IPPROTO_IPV6, IPV6_RECVTCLASS);
    On(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT);
  }
}

long DetailedSocketIo::ReadWaiting(const std::function<void(const DetailedDatagram&)>& each,
                                   const std::function<void()>& afterRead) {
  struct alignas(cmsghdr) Control {
    std::array<char, kControlBytes> bytes;
  };
  std::array<Control, kBatch> controls{};
  std::array<sockaddr_storage, kBatch> froms{};
  std::array<iovec, kBatch> vectors{};
  std::array<mmsghdr, kBatch> messages{};
  long total = 0;
  for (;;) {
    for (std::size_t i = 0; i < kBatch; ++i) {
      vectors[i] = {buffers_.data() + i * largest_, largest_};
      messages[i] = {};
      messages[i].msg_hdr.msg_name = &froms[i];
      messages[i].msg_hdr.msg_namelen = sizeof froms[i];
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
      messages[i].msg_hdr.msg_control = controls[i].bytes.data();
      messages[i].msg_hdr.msg_controllen = kControlBytes;
    }
    const int count = recvmmsg(fd_, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
    if (count < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return total;
      return total > 0 ? total : -1;
    }
    if (afterRead) afterRead();
    for (int i = 0; i < count; ++i) {
      msghdr& header = messages[static_cast<std::size_t>(i)].msg_hdr;
      DetailedDatagram datagram;
      const std::size_t length =
          std::min<std::size_t>(messages[static_cast<std::size_t>(i)].msg_len, largest_);
      datagram.bytes = {static_cast<const char*>(header.msg_iov->iov_base), length};
      datagram.truncated = (header.msg_flags & MSG_TRUNC) != 0;
      datagram.from = FromPosix(froms[static_cast<std::size_t>(i)]);
      for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec stamp{};
          std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
          datagram.wallNs = stamp.tv_sec * 1'000'000'000LL + stamp.tv_nsec;
        } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS) {
          datagram.tos = *reinterpret_cast<const std::uint8_t*>(CMSG_DATA(c));
        } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
          int ttl = 0;
          std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
          datagram.ttl = static_cast<std::uint8_t>(ttl);
        } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_TCLASS) {
          int traffic = 0;
          std::memcpy(&traffic, CMSG_DATA(c), sizeof traffic);
          datagram.tos = static_cast<std::uint8_t>(traffic);
        } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT) {
          int hops = 0;
          std::memcpy(&hops, CMSG_DATA(c), sizeof hops);
          datagram.ttl = static_cast<std::uint8_t>(hops);
        }
      }
      if (datagram.wallNs == 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        datagram.wallNs = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
      }
      each(datagram);
    }
    total += count;
    if (static_cast<std::size_t>(count) < kBatch) return total;
  }
}

int DetailedSocketIo::SendWithTos(const udp::NetAddress& to, std::span<const char> bytes,
                                  std::uint8_t tos) {
  sockaddr_storage record{};
  const socklen_t length = ToPosix(to, ipv6_, record);
  // An IPv4 peer, plain or mapped on a dual-stack socket, takes IP_TOS; the kernel looks at no
  // IPv6 traffic class on its way.
  const bool v4 = to.Ipv4Address().has_value();
  iovec vector{const_cast<char*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
  msghdr message{};
  message.msg_name = &record;
  message.msg_namelen = length;
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  const int value = tos;
  c->cmsg_len = CMSG_LEN(sizeof value);
  c->cmsg_level = v4 ? IPPROTO_IP : IPPROTO_IPV6;
  c->cmsg_type = v4 ? IP_TOS : IPV6_TCLASS;
  std::memcpy(CMSG_DATA(c), &value, sizeof value);
  return sendmsg(fd_, &message, 0) < 0 ? errno : 0;
}

void DetailedSocketIo::AskReceiveBuffer(int bytes) {
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
}

int DetailedSocketIo::SetDscp(int dscp) {
  const int tos = dscp << 2;
  // Both on a dual-stack socket: IP_TOS marks what goes to IPv4 peers, the traffic class the rest.
  if (setsockopt(fd_, IPPROTO_IP, IP_TOS, &tos, sizeof tos) < 0) return errno;
  if (ipv6_ && setsockopt(fd_, IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos) < 0) return errno;
  return 0;
}

}  // namespace cli
