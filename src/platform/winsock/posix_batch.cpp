#include "platform/winsock/posix_batch.h"

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103  // linux/udp.h; older libc headers lack it
#endif

namespace winsock::posix {
namespace {

// What the system takes as one segmented send: a UDP datagram's largest payload in all, and at
// most 64 pieces (the limit of kernels before 6.x; later ones take 128).
constexpr std::size_t kMostSegmentedBytes = 65507;
constexpr std::size_t kMostSegments = 64;

bool ToLoopback(const void* address, std::uint32_t length) {
  sockaddr_storage record{};
  std::memcpy(&record, address, std::min<std::size_t>(length, sizeof record));
  if (record.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(record);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (record.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(record);
    return IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr) ||
           (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) && v6.sin6_addr.s6_addr[12] == 127);
  }
  return false;
}

// The datagrams from first that go as one segmented message: all of the first's size, the last
// perhaps shorter; 1 when segmenting would not help (or cannot carry them).
std::size_t SegmentedRun(std::span<const std::string_view> datagrams, std::size_t first) {
  const std::size_t size = datagrams[first].size();
  if (size == 0) return 1;
  std::size_t count = 1;
  std::size_t bytes = size;
  while (first + count < datagrams.size() && count < kMostSegments) {
    const std::size_t next = datagrams[first + count].size();
    if (next == 0 || next > size || bytes + next > kMostSegmentedBytes) break;
    ++count;
    bytes += next;
    if (next < size) break;  // only the last piece may be shorter
  }
  return count;
}

struct Messages {
  std::array<mmsghdr, kMostPerCall> headers{};
  std::array<iovec, kMostPerCall> vectors{};
  std::array<std::size_t, kMostPerCall> datagrams{};  // how many each message carries
  alignas(cmsghdr) std::array<char, kMostPerCall * CMSG_SPACE(sizeof(std::uint16_t))> control{};
};

// Fills at most kMostPerCall messages (and kMostPerCall datagrams) from datagrams[first...];
// returns the count of messages.
unsigned Fill(Messages& messages, const void* address, std::uint32_t addressLength,
              std::span<const std::string_view> datagrams, std::size_t first, bool segment) {
  unsigned count = 0;
  std::size_t vector = 0;
  std::size_t at = first;
  while (at < datagrams.size() && count < kMostPerCall && vector < kMostPerCall) {
    std::size_t run = segment ? SegmentedRun(datagrams, at) : 1;
    run = std::min(run, kMostPerCall - vector);
    msghdr& header = messages.headers[count].msg_hdr;
    header = {};
    header.msg_name = const_cast<void*>(address);
    header.msg_namelen = addressLength;
    header.msg_iov = &messages.vectors[vector];
    header.msg_iovlen = run;
    for (std::size_t i = 0; i < run; ++i) {
      const std::string_view bytes = datagrams[at + i];
      messages.vectors[vector + i] = {const_cast<char*>(bytes.data()), bytes.size()};
    }
    if (run > 1) {
      char* control = &messages.control[count * CMSG_SPACE(sizeof(std::uint16_t))];
      header.msg_control = control;
      header.msg_controllen = CMSG_SPACE(sizeof(std::uint16_t));
      cmsghdr* piece = CMSG_FIRSTHDR(&header);
      piece->cmsg_level = SOL_UDP;
      piece->cmsg_type = UDP_SEGMENT;
      piece->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
      const auto size = static_cast<std::uint16_t>(datagrams[at].size());
      std::memcpy(CMSG_DATA(piece), &size, sizeof size);
    }
    messages.datagrams[count] = run;
    vector += run;
    at += run;
    ++count;
  }
  return count;
}

}  // namespace

BatchOutcome SendBatch(int fd, const void* address, std::uint32_t addressLength,
                       std::span<const std::string_view> datagrams, Segmenting segmenting,
                       std::vector<std::size_t>* messages) {
  BatchOutcome outcome;
  bool segment = segmenting == Segmenting::kTowardLoopback && ToLoopback(address, addressLength);
  Messages filled;
  while (outcome.sent < datagrams.size()) {
    const unsigned count = Fill(filled, address, addressLength, datagrams, outcome.sent, segment);
    const int sent = sendmmsg(fd, filled.headers.data(), count, MSG_DONTWAIT);
    if (sent > 0) {
      for (int i = 0; i < sent; ++i) {
        const std::size_t carried = filled.datagrams[static_cast<unsigned>(i)];
        outcome.sent += carried;
        if (messages != nullptr) messages->push_back(carried);
      }
      continue;
    }
    const int error = sent < 0 ? errno : EAGAIN;
    if (error == EINTR) continue;
    // A segmented run the system will not take: these datagrams one message each, as they would
    // go without it (and so with the error a separate send gives).
    if (segment && filled.datagrams[0] > 1 &&
        (error == EINVAL || error == EIO || error == ENOPROTOOPT || error == EOPNOTSUPP)) {
      segment = false;
      continue;
    }
    outcome.error = error;
    break;
  }
  return outcome;
}

}  // namespace winsock::posix
