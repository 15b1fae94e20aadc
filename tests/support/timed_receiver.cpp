#include "support/timed_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

struct TimedReceiver::State {
  int fd = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Arrivals arrivals;
  std::thread reader;

  void Take(std::string_view bytes, std::int64_t stampNs, std::uint32_t droppedSoFar) {
    const std::lock_guard lock(mutex);
    ++arrivals.count;
    if (arrivals.count == 1) arrivals.firstNs = stampNs;
    arrivals.lastNs = stampNs;
    arrivals.dropped = droppedSoFar;
    if (!bytes.empty() && bytes[0] == 'n') {
      const std::string expected = "n" + std::to_string(arrivals.count);
      if (bytes.substr(0, expected.size()) != expected ||
          (bytes.size() > expected.size() && bytes[expected.size()] != ' ')) {
        arrivals.inOrder = false;
      }
    }
  }

  void Read() {
    constexpr unsigned kBatch = 64;
    static thread_local std::array<std::array<char, 2048>, kBatch> buffers;
    static thread_local std::array<std::array<char, 128>, kBatch> controls;
    std::array<iovec, kBatch> vectors{};
    std::array<mmsghdr, kBatch> messages{};
    std::uint32_t dropped = 0;
    while (!stop.load()) {
      for (unsigned i = 0; i < kBatch; ++i) {
        vectors[i] = {buffers[i].data(), buffers[i].size()};
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_control = controls[i].data();
        messages[i].msg_hdr.msg_controllen = controls[i].size();
      }
      const int got = recvmmsg(fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
      if (got <= 0) {
        pollfd watched{fd, POLLIN, 0};
        (void)poll(&watched, 1, 50);  // and looks at stop again
        continue;
      }
      for (int i = 0; i < got; ++i) {
        msghdr& header = messages[static_cast<unsigned>(i)].msg_hdr;
        std::int64_t stampNs = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
          if (c->cmsg_level != SOL_SOCKET) continue;
          if (c->cmsg_type == SO_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            stampNs = stamp.tv_sec * 1'000'000'000LL + stamp.tv_nsec;
          } else if (c->cmsg_type == SO_RXQ_OVFL) {
            std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
          }
        }
        Take({buffers[static_cast<unsigned>(i)].data(), messages[static_cast<unsigned>(i)].msg_len},
             stampNs, dropped);
      }
      changed.notify_all();
    }
  }
};

TimedReceiver::TimedReceiver() : state_(std::make_unique<State>()) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const int on = 1;
  const int room = 64 << 20;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0) {
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  }
  (void)setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  (void)setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof local;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    close(fd);
    return;
  }
  state_->fd = fd;
  state_->port = ntohs(local.sin_port);
  state_->reader = std::thread([state = state_.get()] { state->Read(); });
}

TimedReceiver::~TimedReceiver() {
  state_->stop.store(true);
  if (state_->reader.joinable()) state_->reader.join();
  if (state_->fd >= 0) close(state_->fd);
}

std::uint16_t TimedReceiver::Port() const { return state_->port; }

Arrivals TimedReceiver::Now() const {
  const std::lock_guard lock(state_->mutex);
  return state_->arrivals;
}

Arrivals TimedReceiver::WaitFor(std::uint64_t count, int quietMs) const {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::seconds(60);
  const auto quiet = std::chrono::milliseconds(quietMs);
  std::unique_lock lock(state_->mutex);
  std::uint64_t seen = state_->arrivals.count;
  auto quietEnd = Clock::now() + quiet;
  while (state_->arrivals.count < count && Clock::now() < end) {
    const auto woke = state_->changed.wait_until(lock, std::min(quietEnd, end));
    if (state_->arrivals.count != seen) {
      seen = state_->arrivals.count;
      quietEnd = Clock::now() + quiet;
    } else if (woke == std::cv_status::timeout && Clock::now() >= quietEnd) {
      break;  // none came for quietMs
    }
  }
  return state_->arrivals;
}

}  // namespace testing_support
