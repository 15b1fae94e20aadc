#include "capture/posix_capture.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace capture::native {
namespace {

// Datagrams per recvmmsg call: enough that a flood costs a system call per 64 datagrams, few
// enough that the buffers (64 x 2 KiB) stay in the cache.
constexpr unsigned kVectorLength = 64;
constexpr std::size_t kControlBytes =
    CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(in_pktinfo)) +
    CMSG_SPACE(sizeof(in6_pktinfo)) + 2 * CMSG_SPACE(sizeof(int));  // and a TTL and a TOS

// A failed read gives 0, which callers cannot tell from an option that is off.
int GetOption(int fd, int level, int name) {
  int value = 0;
  socklen_t length = sizeof value;
  if (getsockopt(fd, level, name, &value, &length) != 0) return 0;
  return value;
}

void SetOption(int fd, int level, int name, int value) {
  setsockopt(fd, level, name, &value, sizeof value);
}

// The kernel keeps twice what is asked for (the other half is its bookkeeping) and reports the
// doubled figure; asking for half of a reported figure gives it back.
void SetReceiveBuffer(int fd, int askedBytes) {
  // SO_RCVBUFFORCE needs a privilege; without it the plain option applies, which the kernel caps
  // at the system's limit.
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &askedBytes, sizeof askedBytes) != 0) {
    SetOption(fd, SOL_SOCKET, SO_RCVBUF, askedBytes);
  }
}

// The address is copied as it stands, in network order; the port must already be in host order.
RawAddress Ipv4Raw(std::uint32_t networkAddress, std::uint16_t port) {
  RawAddress raw;
  raw.port = port;
  std::memcpy(raw.bytes.data(), &networkAddress, sizeof networkAddress);
  return raw;
}

RawAddress Ipv6Raw(const in6_addr& address, std::uint16_t port, std::uint32_t scopeId) {
  // An IPv4 peer of a dual-stack socket is an IPv4 peer.
  if (IN6_IS_ADDR_V4MAPPED(&address)) {
    std::uint32_t v4 = 0;
    // The last four of the sixteen bytes hold the IPv4 address, already in network order. The
    // scope is dropped, since IPv4 has none.
    std::memcpy(&v4, address.s6_addr + 12, sizeof v4);
    return Ipv4Raw(v4, port);
  }
  RawAddress raw;
  raw.ipv6 = true;
  raw.port = port;
  std::memcpy(raw.bytes.data(), address.s6_addr, raw.bytes.size());
  raw.scopeId = scopeId;
  return raw;
}

// A family that is neither IPv6 nor IPv4 gives the all-zero IPv4 address with port 0.
RawAddress FromSockaddr(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    return Ipv6Raw(v6.sin6_addr, ntohs(v6.sin6_port), v6.sin6_scope_id);
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
  return Ipv4Raw(address.ss_family == AF_INET ? v4.sin_addr.s_addr : 0,
                 address.ss_family == AF_INET ? ntohs(v4.sin_port) : 0);
}

std::int64_t Nanoseconds(const timespec& time) {
  // Widened before the multiplication, so that a 32-bit time_t cannot overflow.
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

// The receive time and destination address the system attached to a datagram read, where it
// did; timeNs and local stay as they are otherwise.
void ReadControlMessages(msghdr& message, const RawAddress& localBase, std::int64_t& timeNs,
                         RawAddress& local, ArrivalMarks& marks) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      timeNs = Nanoseconds(stamp);
    } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      local = Ipv4Raw(info.ipi_addr.s_addr, localBase.port);
    } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      const bool linkLocal = IN6_IS_ADDR_LINKLOCAL(&info.ipi6_addr);
      local = Ipv6Raw(info.ipi6_addr, localBase.port, linkLocal ? info.ipi6_ifindex : 0);
    } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS) {
      // IP_TOS comes as one byte, the others as an int.
      marks.tos = *reinterpret_cast<const std::uint8_t*>(CMSG_DATA(c));
      marks.tosKnown = true;
    } else if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) ||
               (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT)) {
      int ttl = 0;
      std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
      marks.ttl = static_cast<std::uint8_t>(ttl);
    } else if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_TCLASS) {
      int traffic = 0;
      std::memcpy(&traffic, CMSG_DATA(c), sizeof traffic);
      marks.tos = static_cast<std::uint8_t>(traffic);
      marks.tosKnown = true;
    }
  }
}

// Checking all sixteen bytes works for IPv4 too: the twelve it does not use stay zero.
bool Unspecified(const RawAddress& address) {
  for (const std::uint8_t byte : address.bytes) {
    if (byte != 0) return false;
  }
  return true;
}

// The reverse of FromSockaddr. length is set to the size of the family's own structure, as connect
// expects, not to that of sockaddr_storage.
sockaddr_storage SockaddrOf(const RawAddress& peer, socklen_t& length) {
  sockaddr_storage address{};
  if (peer.ipv6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(peer.port);
    std::memcpy(v6.sin6_addr.s6_addr, peer.bytes.data(), peer.bytes.size());
    v6.sin6_scope_id = peer.scopeId;
    length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(peer.port);
    std::memcpy(&v4.sin_addr.s_addr, peer.bytes.data(), sizeof v4.sin_addr.s_addr);
    length = sizeof v4;
  }
  return address;
}

// The record a send from a socket of this family takes: an IPv4 peer of an IPv6 socket as its
// mapped address.
sockaddr_storage SendRecordOf(const RawAddress& peer, bool ipv6Socket, socklen_t& length) {
  if (!ipv6Socket || peer.ipv6) return SockaddrOf(peer, length);
  RawAddress mapped = peer;
  mapped.ipv6 = true;
  mapped.bytes = {};
  mapped.bytes[10] = 0xff;
  mapped.bytes[11] = 0xff;
  std::memcpy(mapped.bytes.data() + 12, peer.bytes.data(), 4);
  mapped.scopeId = 0;
  return SockaddrOf(mapped, length);
}

// The errno value the endpoint's own send refuses this target with before any system call
// (the Winsock layer's rules), or 0.
int RefusedTarget(int fd, const RawAddress& to) {
  if (to.port == 0 || Unspecified(to)) return EADDRNOTAVAIL;
  if (!to.ipv6 && to.bytes[0] == 0xff && to.bytes[1] == 0xff && to.bytes[2] == 0xff &&
      to.bytes[3] == 0xff && GetOption(fd, SOL_SOCKET, SO_BROADCAST) == 0) {
    return EACCES;
  }
  return 0;
}

// The socket's own address, and whether it is an IPv6 socket (an IPv6 socket bound to "::" may
// still take IPv4 datagrams).
std::optional<RawAddress> BoundAddress(int fd, bool* ipv6Socket = nullptr) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return std::nullopt;
  // Taken from the raw family, because FromSockaddr turns a mapped address into IPv4 and would
  // hide that the socket is IPv6. On failure the flag keeps the value it had.
  if (ipv6Socket != nullptr) *ipv6Socket = bound.ss_family == AF_INET6;
  return FromSockaddr(bound);
}

}  // namespace

struct BatchReceiver::Buffers {
  struct alignas(cmsghdr) Control {
    std::array<char, kControlBytes> bytes;
  };
  std::array<mmsghdr, kVectorLength> headers{};
  std::array<iovec, kVectorLength> vectors{};
  std::array<sockaddr_storage, kVectorLength> names{};
  std::array<Control, kVectorLength> controls{};
  std::vector<char> data = std::vector<char>(kVectorLength * kLargestReceived);
  // The answers' side: what goes out in one sendmmsg, and which answer each header is.
  std::array<mmsghdr, kVectorLength> sendHeaders{};
  std::array<iovec, kVectorLength> sendVectors{};
  std::array<sockaddr_storage, kVectorLength> sendNames{};
  std::array<std::size_t, kVectorLength> sendIndex{};
};

std::int64_t WallClockNs() {
  timespec now{};
  // The same clock as the kernel's receive stamps, so both kinds of time can stand side by side in
  // one log.
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

BatchReceiver::BatchReceiver(int fd, int wakeFd)
    : fd_(fd), wakeFd_(wakeFd), buffers_(std::make_unique<Buffers>()) {}

std::unique_ptr<BatchReceiver> BatchReceiver::Open(int endpointFd, int receiveBufferBytes,
                                                   int& error) {
  // The duplicate stays open if the endpoint closes its own descriptor, and is not inherited
  // across exec.
  const int fd = fcntl(endpointFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    error = errno;
    close(fd);
    return nullptr;
  }
  // The receiver owns both descriptors from here on, so its destructor closes them.
  std::unique_ptr<BatchReceiver> receiver(new BatchReceiver(fd, wakeFd));
  receiver->localBase_ = BoundAddress(fd, &receiver->ipv6Socket_).value_or(RawAddress{});

  Saved& saved = receiver->saved_;
  // Each old value has to be read before its option is changed, since the destructor writes these
  // back.
  saved.receiveBuffer = GetOption(fd, SOL_SOCKET, SO_RCVBUF);
  saved.timestamps = GetOption(fd, SOL_SOCKET, SO_TIMESTAMPNS);
  SetReceiveBuffer(fd, receiveBufferBytes);
  // Read back because the request may have been capped, and the kernel's figure includes its
  // bookkeeping.
  receiver->grantedBytes_ = GetOption(fd, SOL_SOCKET, SO_RCVBUF);
  SetOption(fd, SOL_SOCKET, SO_TIMESTAMPNS, 1);
  // Packet info is asked for at the level of the socket's own family. An IPv6 socket reports the
  // destination of an IPv4 datagram in mapped form, which Ipv6Raw turns back into IPv4.
  if (receiver->ipv6Socket_) {
    saved.packetInfo = GetOption(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO);
    SetOption(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1);
  } else {
    saved.packetInfo = GetOption(fd, IPPROTO_IP, IP_PKTINFO);
    SetOption(fd, IPPROTO_IP, IP_PKTINFO, 1);
  }
  return receiver;
}

BatchReceiver::~BatchReceiver() {
  // A saved figure of 212992 is asked for as 106496, which the kernel doubles to 212992 again.
  // Passing the saved figure itself would double the buffer with each capture. The options must be
  // restored before fd_ is closed.
  SetReceiveBuffer(fd_, saved_.receiveBuffer / 2);
  SetOption(fd_, SOL_SOCKET, SO_TIMESTAMPNS, saved_.timestamps);
  if (ipv6Socket_) {
    SetOption(fd_, IPPROTO_IPV6, IPV6_RECVPKTINFO, saved_.packetInfo);
  } else {
    SetOption(fd_, IPPROTO_IP, IP_PKTINFO, saved_.packetInfo);
  }
  close(wakeFd_);
  close(fd_);
}

void BatchReceiver::Wait(int timeoutMs) {
  std::array<pollfd, 2> watched{{{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
  // A timeout and a failed poll, such as one interrupted by a signal, both return here, so a
  // return does not promise a datagram. Receive copes with an empty queue.
  if (poll(watched.data(), watched.size(), timeoutMs) <= 0) return;
  if (watched[1].revents != 0) {
    eventfd_t count = 0;
    // Reading sets the counter back to 0; left up, it would end every later Wait at once. Several
    // Wakes before this read count as one.
    eventfd_read(wakeFd_, &count);
  }
}

// The count stays up until a Wait reads it, so a Wake that comes just before Wait is not lost.
void BatchReceiver::Wake() { eventfd_write(wakeFd_, 1); }

std::unique_ptr<ReadySignal> ReadySignal::Open(int& error) {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  return std::unique_ptr<ReadySignal>(new ReadySignal(fd));
}

ReadySignal::~ReadySignal() { close(fd_); }

// Raising twice still takes only one Lower, which clears the whole count.
void ReadySignal::Raise() { eventfd_write(fd_, 1); }

void ReadySignal::Lower() {
  eventfd_t count = 0;
  // The descriptor does not block, so lowering a signal that is not raised returns at once.
  eventfd_read(fd_, &count);
}

long BatchReceiver::Receive(CaptureBatch& batch) {
  Buffers& b = *buffers_;
  for (unsigned i = 0; i < kVectorLength; ++i) {
    b.vectors[i] = {b.data.data() + i * kLargestReceived, kLargestReceived};
    msghdr& message = b.headers[i].msg_hdr;
    message.msg_name = &b.names[i];
    message.msg_namelen = sizeof b.names[i];
    message.msg_iov = &b.vectors[i];
    message.msg_iovlen = 1;
    message.msg_control = b.controls[i].bytes.data();
    message.msg_controllen = kControlBytes;
    message.msg_flags = 0;
  }
  // MSG_TRUNC: each length is the datagram's real one, however little of it fits.
  const int count =
      recvmmsg(fd_, b.headers.data(), kVectorLength, MSG_DONTWAIT | MSG_TRUNC, nullptr);
  if (count < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -errno;
  }
  const std::int64_t readAt = WallClockNs();
  // A client's socket has its port from its first send on, after the reader started.
  if (localBase_.port == 0 && count > 0) localBase_ = BoundAddress(fd_).value_or(localBase_);
  for (int i = 0; i < count; ++i) {
    msghdr& message = b.headers[i].msg_hdr;
    CapturedDatagram datagram;
    datagram.timeNs = readAt;
    datagram.length = b.headers[i].msg_len;
    datagram.kept = static_cast<std::uint16_t>(std::min(datagram.length, kLargestReceived));
    datagram.status = datagram.length > kLargestReceived ? RowStatus::kTooLong : RowStatus::kOk;
    datagram.peer = FromSockaddr(b.names[i]);
    datagram.local = localBase_;
    ReadControlMessages(message, localBase_, datagram.timeNs, datagram.local, datagram.marks);
    datagram.offset = static_cast<std::uint32_t>(batch.bytes.size());
    batch.bytes.append(b.data.data() + i * kLargestReceived, datagram.kept);
    if (datagram.status == RowStatus::kOk) {
      ++batch.whole;
    } else {
      ++batch.tooLong;
    }
    batch.datagrams.push_back(datagram);
  }
  return count;
}

void BatchReceiver::SendEach(std::span<const Answer> answers, std::span<int> errors) {
  Buffers& b = *buffers_;
  for (std::size_t start = 0; start < answers.size(); start += kVectorLength) {
    const std::size_t end = std::min<std::size_t>(answers.size(), start + kVectorLength);
    unsigned prepared = 0;
    for (std::size_t i = start; i < end; ++i) {
      const Answer& answer = answers[i];
      errors[i] = RefusedTarget(fd_, answer.to);
      if (errors[i] != 0) continue;
      socklen_t length = 0;
      b.sendNames[prepared] = SendRecordOf(answer.to, ipv6Socket_, length);
      b.sendVectors[prepared] = {const_cast<char*>(answer.data), answer.size};
      msghdr& message = b.sendHeaders[prepared].msg_hdr;
      message = msghdr{};
      message.msg_name = &b.sendNames[prepared];
      message.msg_namelen = length;
      message.msg_iov = &b.sendVectors[prepared];
      message.msg_iovlen = 1;
      b.sendIndex[prepared] = i;
      ++prepared;
    }
    // A call that fails after some went out says only how many did; the next one, starting at
    // the first that did not, tells that one's error.
    unsigned done = 0;
    while (done < prepared) {
      const int sent = sendmmsg(fd_, b.sendHeaders.data() + done, prepared - done, MSG_DONTWAIT);
      if (sent < 0) {
        if (errno == EINTR) continue;
        errors[b.sendIndex[done]] = errno;
        ++done;
      } else {
        done += static_cast<unsigned>(sent);
      }
    }
  }
}

std::optional<RawAddress> BatchReceiver::LocalToward(const RawAddress& peer) const {
  return LocalAddressToward(fd_, peer);
}

bool EnableArrivalDetails(int fd) {
  const int on = 1;
  bool ipv6 = false;
  if (!BoundAddress(fd, &ipv6)) return false;
  const bool enabled = setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0 &&
                       (ipv6 ? setsockopt(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on)
                             : setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on)) == 0;
  // The TTL and TOS a STAMP reflector copies into its answers; a system that will not tell them
  // leaves them unknown, and the rest works on. IPv4's on a dual-stack socket too.
  setsockopt(fd, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
  setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  if (ipv6) {
    setsockopt(fd, IPPROTO_IPV6, IPV6_RECVTCLASS, &on, sizeof on);
    setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
  }
  return enabled;
}

std::optional<RawWaiting> PeekWaiting(int fd, bool* empty) {
  // Looked at on every tick, mostly with nothing waiting: the look itself allocates nothing.
  std::array<char, kLargestReceived> head;
  sockaddr_storage sender{};
  alignas(cmsghdr) std::array<char, kControlBytes> control{};
  iovec vector{head.data(), head.size()};
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  const ssize_t length = recvmsg(fd, &message, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  if (empty != nullptr) *empty = length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  if (length < 0) return std::nullopt;
  RawWaiting waiting;
  const RawAddress localBase = BoundAddress(fd).value_or(RawAddress{});
  waiting.timeNs = WallClockNs();
  waiting.local = localBase;
  ReadControlMessages(message, localBase, waiting.timeNs, waiting.local, waiting.marks);
  waiting.length = static_cast<std::uint32_t>(length);
  waiting.bytes.assign(head.data(), std::min<std::size_t>(waiting.length, kLargestReceived));
  waiting.sender = FromSockaddr(sender);
  return waiting;
}

std::optional<std::uint64_t> SystemDrops(int fd) {
  // Unlike SO_RXQ_OVFL, which only stamps the datagrams that were queued, this counts every
  // drop, and is there to read whether or not anything arrives.
  std::array<std::uint32_t, SK_MEMINFO_VARS> info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info.data(), &length) != 0 ||
      length < sizeof(std::uint32_t) * (SK_MEMINFO_DROPS + 1)) {
    return std::nullopt;
  }
  return info[SK_MEMINFO_DROPS];
}

std::vector<RawAddress> HostAddresses() {
  std::vector<RawAddress> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    const int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    sockaddr_storage address{};
    std::memcpy(&address, i->ifa_addr,
                family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    RawAddress raw = FromSockaddr(address);
    raw.port = 0;
    addresses.push_back(raw);
  }
  freeifaddrs(list);
  return addresses;
}

std::optional<RawAddress> LocalAddressToward(int fd, const RawAddress& peer) {
  bool ipv6Socket = false;
  const std::optional<RawAddress> bound = BoundAddress(fd, &ipv6Socket);
  // A socket bound to a particular address sends from it, so the routes matter only for the
  // unspecified address.
  if (!bound || !Unspecified(*bound)) return bound;
  // A datagram socket that is connected has its source address chosen by the routes, and
  // connecting sends nothing.
  const int probe = socket(peer.ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Without a probe, or without a route for it below, the answer stays the unspecified bound
  // address.
  if (probe < 0) return bound;
  socklen_t length = 0;
  const sockaddr_storage target = SockaddrOf(peer, length);
  std::optional<RawAddress> chosen = bound;
  if (connect(probe, reinterpret_cast<const sockaddr*>(&target), length) == 0) {
    if (const auto source = BoundAddress(probe)) {
      chosen = *source;
      // The probe got a temporary port of its own; datagrams really leave from the port of fd.
      chosen->port = bound->port;
    }
  }
  close(probe);
  return chosen;
}

}  // namespace capture::native
