#include "packets/native_port.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/winsock/error_map.h"
#include "platform/winsock/posix_batch.h"

namespace packets::native {

namespace {

bool IsIpv6Socket(int fd) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
  return local.ss_family == AF_INET6;
}

socklen_t ToRecord(const Destination& to, bool ipv6Socket, sockaddr_storage& record) {
  std::memset(&record, 0, sizeof record);
  if (!to.ipv6 && !ipv6Socket) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(record);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(to.port);
    std::memcpy(&v4.sin_addr, to.bytes.data(), 4);
    return sizeof v4;
  }
  auto& v6 = reinterpret_cast<sockaddr_in6&>(record);
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(to.port);
  if (to.ipv6) {
    std::memcpy(&v6.sin6_addr, to.bytes.data(), 16);
    v6.sin6_scope_id = to.scopeId;
  } else {
    v6.sin6_addr.s6_addr[10] = 0xff;
    v6.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(&v6.sin6_addr.s6_addr[12], to.bytes.data(), 4);
  }
  return sizeof v6;
}

Destination FromRecord(const sockaddr_storage& record) {
  Destination to;
  if (record.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(record);
    to.port = ntohs(v4.sin_port);
    std::memcpy(to.bytes.data(), &v4.sin_addr, 4);
  } else if (record.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(record);
    to.port = ntohs(v6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      std::memcpy(to.bytes.data(), &v6.sin6_addr.s6_addr[12], 4);
    } else {
      to.ipv6 = true;
      std::memcpy(to.bytes.data(), &v6.sin6_addr, 16);
      to.scopeId = v6.sin6_scope_id;
    }
  }
  return to;
}

std::string NumberedReason(const char* kind, int type, int code) {
  return std::string(kind) + " type " + std::to_string(type) + " code " + std::to_string(code);
}

std::string Icmp4Reason(int type, int code) {
  if (type == ICMP_DEST_UNREACH) {
    switch (code) {
      case ICMP_PORT_UNREACH:
        return "port unreachable";
      case ICMP_HOST_UNREACH:
        return "host unreachable";
      case ICMP_NET_UNREACH:
        return "network unreachable";
      case ICMP_PROT_UNREACH:
        return "protocol unreachable";
      case ICMP_FRAG_NEEDED:
        return "fragmentation needed";
      case ICMP_PKT_FILTERED:
        return "administratively prohibited";
      default:
        break;
    }
  }
  if (type == ICMP_TIME_EXCEEDED) return "time exceeded";
  return NumberedReason("ICMP", type, code);
}

std::string Icmp6Reason(int type, int code) {
  if (type == ICMP6_DST_UNREACH) {
    switch (code) {
      case ICMP6_DST_UNREACH_NOPORT:
        return "port unreachable";
      case ICMP6_DST_UNREACH_ADDR:
        return "host unreachable";
      case ICMP6_DST_UNREACH_NOROUTE:
        return "network unreachable";
      case ICMP6_DST_UNREACH_ADMIN:
        return "administratively prohibited";
      default:
        break;
    }
  }
  if (type == ICMP6_PACKET_TOO_BIG) return "packet too big";
  if (type == ICMP6_TIME_EXCEEDED) return "time exceeded";
  return NumberedReason("ICMPv6", type, code);
}

}  // namespace

int EnableErrorQueue(int fd) {
  const int on = 1;
  if (IsIpv6Socket(fd)) {
    if (setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on) != 0) return errno;
    // IPv4 peers of a dual-stack socket answer through the IPv4 queue option.
    (void)setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    return 0;
  }
  return setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0 ? errno : 0;
}

void DrainErrorQueue(int fd, const std::function<void(const ErrorReport&)>& report) {
  // Bounded by the queue: each read takes one report off it, and the queue holds at most the
  // socket's receive buffer of them.
  for (int reads = 0; reads < 100000; ++reads) {
    sockaddr_storage name{};
    char payload[64];
    alignas(cmsghdr) char control[512];
    iovec vector{payload, sizeof payload};
    msghdr message{};
    message.msg_name = &name;
    message.msg_namelen = sizeof name;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
      const bool v4 = header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_RECVERR;
      const bool v6 = header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_RECVERR;
      if (!v4 && !v6) continue;
      sock_extended_err error{};
      std::memcpy(&error, CMSG_DATA(header), sizeof error);
      ErrorReport answer;
      answer.to = FromRecord(name);
      if (error.ee_origin == SO_EE_ORIGIN_ICMP) {
        answer.reason = Icmp4Reason(error.ee_type, error.ee_code);
      } else if (error.ee_origin == SO_EE_ORIGIN_ICMP6) {
        answer.reason = Icmp6Reason(error.ee_type, error.ee_code);
      } else {
        answer.reason = std::strerror(static_cast<int>(error.ee_errno));
      }
      if (report) report(answer);
    }
  }
}

struct SocketPort::Headers {
  sockaddr_storage to{};
  socklen_t toLength = 0;
};

SocketPort::SocketPort(int fd, const Destination& to,
                       std::function<void(const ErrorReport&)> reports,
                       winsock::posix::Segmenting segmenting)
    : fd_(fd),
      reports_(std::move(reports)),
      segmenting_(segmenting),
      headers_(std::make_unique<Headers>()) {
  headers_->toLength = ToRecord(to, IsIpv6Socket(fd), headers_->to);
}

SocketPort::~SocketPort() = default;

BatchOutcome SocketPort::SendBatch(std::span<const std::string_view> datagrams) {
  return Send(datagrams, nullptr);
}

BatchOutcome SocketPort::SendBatch(std::span<const std::string_view> datagrams,
                                   std::vector<std::size_t>& messages) {
  return Send(datagrams, &messages);
}

BatchOutcome SocketPort::Send(std::span<const std::string_view> datagrams,
                              std::vector<std::size_t>* messages) {
  BatchOutcome outcome;
  bool answerDrained = false;
  while (outcome.sent < datagrams.size()) {
    const winsock::posix::BatchOutcome sent =
        winsock::posix::SendBatch(fd_, &headers_->to, headers_->toLength,
                                  datagrams.subspan(outcome.sent), segmenting_, messages);
    outcome.sent += sent.sent;
    if (sent.error == 0) break;
    // With the error queue on, an ICMP answer to an earlier datagram is also left pending on the
    // socket and fails the next send: read the answers (which clears it) and send again, once.
    if ((sent.error == ECONNREFUSED || sent.error == EHOSTUNREACH || sent.error == ENETUNREACH) &&
        !answerDrained) {
      answerDrained = true;
      DrainErrorQueue(fd_, reports_);
      continue;
    }
    outcome.error = winsock::WinsockErrorOf(sent.error);
    break;
  }
  return outcome;
}

void SocketPort::WaitForRoom(int timeoutMs) {
  pollfd watched{fd_, POLLOUT, 0};
  // ENOBUFS (the device queue) does not show in poll: then this returns at once and the short
  // sleep below spaces the retries.
  if (poll(&watched, 1, timeoutMs) > 0 && (watched.revents & POLLOUT) != 0) {
    usleep(200);
  }
}

}  // namespace packets::native
