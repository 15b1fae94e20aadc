// The link test engine on loopback beside minimal C programs doing the same job, in one run:
//
//   accuracy  median and 99th percentile round trip at 1,000 probes/s: the engine (a reader
//             thread hands in every echo, the sender polls at the engine's next wake) against a C
//             ping-pong that sends a timestamp every millisecond and blocks for its echo. The two
//             run at the same time, each against its own C echo loop, so that both see the same
//             load on the machine. Goal: median at most 1.5x, p99 at most 3x.
//   rate      the highest probe rate with 0 % loss (every probe sent and answered in time)
//             against the C echo loop, stepped up until a step loses. The echo loop's own count
//             shows on which side a loss happened. Goal: at least 50,000/s.
//
//   --against PORT  only the rate ladder, against an echo peer of its own on 127.0.0.1:PORT (a
//                   copy of the program in echo role, say: bench/link_echo_bench.py starts one)
//
// Usage: linktest_bench [seconds per figure, default 5] [--against PORT]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "flood_tools.h"
#include "linktest/probe_engine.h"

namespace {

using linktest::kMillisecond;
using linktest::kSecond;
using linktest::MonotonicNow;
using linktest::Nanos;

using flood::LoopbackSocket;

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The minimal C echo loop: blocking receive, send back to the sender, nothing else.
class CEcho {
 public:
  CEcho() : fd_(LoopbackSocket(&port_)), thread_([this] { Serve(); }) {}
  ~CEcho() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::uint16_t Port() const { return port_; }
  std::uint64_t Echoed() const { return echoed_; }

 private:
  void Serve() {
    timeval wake{0, 100'000};  // to see the stop flag
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
    char buffer[2048];
    while (!stop_) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n >= 0) {
        sendto(fd_, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
        echoed_.fetch_add(1, std::memory_order_relaxed);
      }
    }
  }

  std::uint16_t port_ = 0;
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> echoed_{0};
  std::thread thread_;
};

struct Percentiles {
  double medianUs = 0;
  double p99Us = 0;
  std::size_t count = 0;
};

// Nearest rank, as the engine reports them.
Percentiles Of(std::vector<Nanos> rtts) {
  Percentiles result;
  result.count = rtts.size();
  if (rtts.empty()) return result;
  std::sort(rtts.begin(), rtts.end());
  const auto rank = [&](double percent) {
    const auto r =
        static_cast<std::size_t>(std::ceil(percent / 100 * static_cast<double>(rtts.size())));
    return static_cast<double>(rtts[std::clamp<std::size_t>(r, 1, rtts.size()) - 1]) / 1000;
  };
  result.medianUs = rank(50);
  result.p99Us = rank(99);
  return result;
}

// The C ping-pong: a timestamp every millisecond on an absolute schedule, then a blocking wait
// for its echo.
Percentiles CPingPong(std::uint16_t echoPort, int count) {
  std::uint16_t port = 0;
  const int fd = LoopbackSocket(&port);
  timeval patience{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const sockaddr_in to = Loopback(echoPort);
  std::vector<Nanos> rtts;
  rtts.reserve(static_cast<std::size_t>(count));
  char probe[64] = {};
  char echo[2048];
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (int i = 0; i < count; ++i) {
    next.tv_nsec += 1'000'000;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    const Nanos sent = MonotonicNow();
    std::memcpy(probe, &sent, sizeof sent);
    sendto(fd, probe, sizeof probe, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const ssize_t n = recv(fd, echo, sizeof echo, 0);
    const Nanos back = MonotonicNow();
    Nanos stamp = 0;
    if (n == sizeof probe) std::memcpy(&stamp, echo, sizeof stamp);
    if (stamp == sent) rtts.push_back(back - sent);
  }
  close(fd);
  return Of(std::move(rtts));
}

// A plain loopback socket loop around the engine: sleep until its next wake or a datagram, hand
// in every datagram read (in batches), poll.
linktest::LinkResults RunEngine(std::uint16_t echoPort, const linktest::ProbeSettings& settings) {
  std::uint16_t port = 0;
  const int fd = LoopbackSocket(&port);
  const sockaddr_in to = Loopback(echoPort);
  linktest::ProbeEngine engine({.send = [&](std::span<const char> probe) {
    return sendto(fd, probe.data(), probe.size(), MSG_DONTWAIT,
                  reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(probe.size());
  }});
  constexpr int kBatch = 64;
  static char buffers[kBatch][2048];
  iovec vectors[kBatch];
  mmsghdr messages[kBatch];
  for (int i = 0; i < kBatch; ++i) {
    vectors[i] = {buffers[i], sizeof buffers[i]};
    messages[i] = {};
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  if (!engine.Start(settings)) std::exit(2);
  const Nanos deadline = MonotonicNow() + 120 * kSecond;
  while (engine.State() != linktest::RunState::kFinished && MonotonicNow() < deadline) {
    const Nanos now = MonotonicNow();
    const Nanos wake = std::min(engine.NextWake().value_or(now + kMillisecond), now + kMillisecond);
    if (wake > now) {
      const Nanos wait = wake - now;
      const timespec timeout{static_cast<time_t>(wait / kSecond),
                             static_cast<long>(wait % kSecond)};
      pollfd entry{fd, POLLIN, 0};
      ppoll(&entry, 1, &timeout, nullptr);
    }
    for (;;) {
      const int n = recvmmsg(fd, messages, kBatch, MSG_DONTWAIT, nullptr);
      if (n <= 0) break;
      const Nanos arrival = MonotonicNow();
      for (int i = 0; i < n; ++i) {
        engine.Receive(std::span<const char>(buffers[i], messages[i].msg_len), arrival);
      }
      if (n < kBatch) break;
    }
    engine.Poll();
  }
  close(fd);
  return engine.Snapshot();
}

// The rate ladder: 64-byte probes stepped up until a step loses. against: the port of an echo
// peer outside this program; 0 for a C echo loop of the step's own, whose count shows on which side
// a loss happened.
double HighestLosslessRate(double seconds, std::uint16_t against) {
  std::printf("Highest rate with 0 %% loss, 64 bytes, %.0f s a step, against %s\n", seconds / 2.5,
              against == 0 ? "the C echo loop" : "the echo peer on 127.0.0.1");
  std::printf("  %10s %10s %10s %10s %8s %8s %12s %12s\n", "rate/s", "sent", "echoed", "received",
              "lost", "failed", "median (us)", "p99 (us)");
  double best = 0;
  for (const double rate : {10'000.0, 20'000.0, 50'000.0, 100'000.0, 150'000.0, 200'000.0,
                            300'000.0, 400'000.0, 500'000.0, 700'000.0, 1'000'000.0}) {
    std::optional<CEcho> echo;
    if (against == 0) echo.emplace();
    const auto probes = static_cast<std::uint64_t>(rate * seconds / 2.5);
    const linktest::LinkResults r =
        RunEngine(against == 0 ? echo->Port() : against,
                  {.probesPerSecond = rate, .size = 64, .count = probes});
    char echoed[24] = "-";
    if (echo) {
      std::snprintf(echoed, sizeof echoed, "%llu", static_cast<unsigned long long>(echo->Echoed()));
    }
    std::printf(
        "  %10.0f %10llu %10s %10llu %8llu %8llu %12.1f %12.1f\n", rate,
        static_cast<unsigned long long>(r.sent), echoed,
        static_cast<unsigned long long>(r.received), static_cast<unsigned long long>(r.lost),
        static_cast<unsigned long long>(r.sendFailures), static_cast<double>(r.rtt.medianNs) / 1000,
        static_cast<double>(r.rtt.p99Ns) / 1000);
    std::fflush(stdout);
    const bool lossless = r.sent == probes && r.received == probes && r.lost == 0;
    if (!lossless) break;
    best = rate;
  }
  std::printf("  highest lossless rate: %.0f probes/s (goal >= 50,000)\n", best);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  std::uint16_t against = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc) {
      against = static_cast<std::uint16_t>(std::atoi(argv[++i]));
    } else {
      seconds = std::atof(argv[i]);
    }
  }
  // Every thread of this run (they inherit it) above ordinary load, so that what other programs do
  // on the machine does not decide the tails; both sides of each comparison get it alike.
  const sched_param priority{.sched_priority = 10};
  if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0) {
    std::printf("(no real-time priority: %s; tails follow the machine's load)\n",
                std::strerror(errno));
  }

  if (against != 0) {
    HighestLosslessRate(seconds, against);
    return 0;
  }

  std::printf("Accuracy at 1,000 probes/s, 64 bytes, %.0f s a round, side by side\n", seconds);
  std::printf("  %-22s %12s %12s %8s\n", "", "median (us)", "p99 (us)", "echoes");
  const int count = static_cast<int>(seconds * 1000);
  double worstMedian = 0;
  double worstP99 = 0;
  for (int round = 1; round <= 3; ++round) {
    CEcho echoForC;
    CEcho echoForEngine;
    Percentiles c;
    std::thread pingPong([&] { c = CPingPong(echoForC.Port(), count); });
    const linktest::LinkResults e = RunEngine(
        echoForEngine.Port(),
        {.probesPerSecond = 1000, .size = 64, .count = static_cast<std::uint64_t>(count)});
    pingPong.join();
    const double eMedian = static_cast<double>(e.rtt.medianNs) / 1000;
    const double eP99 = static_cast<double>(e.rtt.p99Ns) / 1000;
    std::printf("  C ping-pong, round %d   %12.1f %12.1f %8zu\n", round, c.medianUs, c.p99Us,
                c.count);
    std::printf("  engine, round %d        %12.1f %12.1f %8llu\n", round, eMedian, eP99,
                static_cast<unsigned long long>(e.rtt.count));
    std::printf("  ratio                  %11.2fx %11.2fx\n", eMedian / c.medianUs, eP99 / c.p99Us);
    worstMedian = std::max(worstMedian, eMedian / c.medianUs);
    worstP99 = std::max(worstP99, eP99 / c.p99Us);
    std::fflush(stdout);
  }
  std::printf("  worst ratio: median %.2fx (goal <= 1.5x), p99 %.2fx (goal <= 3x)\n\n", worstMedian,
              worstP99);

  HighestLosslessRate(seconds, 0);
  return 0;
}
