#include "packets/send_stamps.h"

#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace packets::native {
namespace {

constexpr unsigned kBatch = 64;
// A stamp's control data: the three timespecs of SCM_TIMESTAMPING and the extended error with
// its offender's address, with room to spare.
constexpr std::size_t kControlBytes = 256;

constexpr int kStampFlags = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE |
                            SOF_TIMESTAMPING_OPT_ID | SOF_TIMESTAMPING_OPT_TSONLY;

}  // namespace

int EnableSendStamps(int fd) {
  const int flags = kStampFlags;
  return setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags) != 0 ? errno : 0;
}

void DisableSendStamps(int fd) {
  const int flags = 0;
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags);
}

std::size_t ReadSendStamps(int fd, const std::function<void(const SendStamp&)>& each) {
  struct alignas(cmsghdr) Control {
    std::array<char, kControlBytes> bytes;
  };
  std::array<Control, kBatch> controls;
  std::array<mmsghdr, kBatch> messages{};
  std::size_t stamps = 0;
  // Bounded by the queue: each call takes what it holds, and it holds at most the socket's
  // receive buffer of reports; a batch that comes back short means the queue is empty.
  for (int calls = 0; calls < 100000; ++calls) {
    for (unsigned i = 0; i < kBatch; ++i) {
      messages[i] = {};
      messages[i].msg_hdr.msg_control = controls[i].bytes.data();
      messages[i].msg_hdr.msg_controllen = kControlBytes;
    }
    const int count = recvmmsg(fd, messages.data(), kBatch, MSG_ERRQUEUE | MSG_DONTWAIT, nullptr);
    if (count <= 0) {
      if (count < 0 && errno == EINTR) continue;
      return stamps;
    }
    for (int i = 0; i < count; ++i) {
      msghdr& header = messages[static_cast<std::size_t>(i)].msg_hdr;
      bool stamped = false;
      bool sent = false;
      SendStamp stamp;
      for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPING) {
          std::array<timespec, 3> times{};
          std::memcpy(times.data(), CMSG_DATA(c), sizeof times);
          // The software stamp is the first; a zero one is none.
          stamp.wallNs = times[0].tv_sec * 1'000'000'000LL + times[0].tv_nsec;
          stamped = stamp.wallNs != 0;
        } else if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
                   (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
          sock_extended_err error{};
          std::memcpy(&error, CMSG_DATA(c), sizeof error);
          sent = error.ee_origin == SO_EE_ORIGIN_TIMESTAMPING && error.ee_info == SCM_TSTAMP_SND;
          stamp.id = error.ee_data;
        }
      }
      if (stamped && sent) {
        ++stamps;
        each(stamp);
      }
    }
    if (static_cast<unsigned>(count) < kBatch) return stamps;
  }
  return stamps;
}

}  // namespace packets::native
