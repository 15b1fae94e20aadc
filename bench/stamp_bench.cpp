// STAMP probes beside Pellow's own probes, through the same engine on loopback, interleaved in one
// run: the median and 99th percentile round trip and the CPU the sending side spends per probe
// (the polling thread and the reading thread together, the peer's threads left out). Pellow's
// probes go to a plain echo loop, STAMP's to a stateful reflector loop (linktest::StampReflector).
// Goal: STAMP at most 1.1x Pellow's probes in CPU per probe and in round trip.
//
// Usage: stamp_bench [seconds per round, default 2] [probes per second, default 20000]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "flood_tools.h"
#include "linktest/probe_engine.h"
#include "linktest/stamp_reflector.h"

namespace {

using linktest::Nanos;

using flood::LoopbackSocket;

// CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so each thread has to read its own
// figure, and time spent asleep adds nothing.
Nanos ThreadCpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * linktest::kSecond + now.tv_nsec;
}

// The far end: echoes (Pellow's probes) or answers as a STAMP reflector.
class Peer {
 public:
  explicit Peer(bool stamp)
      : stamp_(stamp), fd_(LoopbackSocket(&port_)), thread_([this] { Serve(); }) {}
  // The flag goes up before the join, and the socket closes only after it, so Serve never reads
  // from a closed descriptor. An idle Serve notices the flag within about 50 ms, when its receive
  // times out.
  ~Peer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::uint16_t Port() const { return port_; }

 private:
  void Serve() {
    timeval wake{0, 50'000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
    linktest::StampReflector reflector;
    std::string answer;
    char buffer[2048];
    while (!stop_) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      // A receive timeout also lands here, which takes an idle loop back to the test of stop_.
      if (n < 0) continue;
      const std::span<const char> bytes(buffer, static_cast<std::size_t>(n));
      if (!stamp_) {
        sendto(fd_, buffer, bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        continue;
      }
      linktest::ReflectorPeer peer;
      std::memcpy(peer.address.data(), &from.sin_addr, 4);
      peer.port = ntohs(from.sin_port);
      // No reply goes out when Answer returns false, so the sender then counts that probe as sent
      // but not received.
      if (reflector.Answer(peer, bytes, linktest::WallNow(), 64, linktest::MonotonicNow(),
                           answer)) {
        sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    }
  }

  bool stamp_;
  // Members initialize in declaration order: port_ must precede fd_, or its 0 would overwrite the
  // port LoopbackSocket stores, and thread_ comes last because Serve uses all the others as soon
  // as it starts.
  std::uint16_t port_ = 0;
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Figures {
  double cpuNsPerProbe = 0;
  double medianUs = 0;
  double p99Us = 0;
  std::uint64_t received = 0;
  std::uint64_t sent = 0;
};

// Runs one batch of probes against a fresh Peer. This thread sends and sleeps between the engine's
// wake times while a second thread passes the replies to the same engine; results are read once
// that thread has been joined.
Figures Round(bool stamp, double rate, double seconds) {
  Peer peer(stamp);
  std::uint16_t port = 0;
  const int fd = LoopbackSocket(&port);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(peer.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  linktest::ProbeEngine engine({.send = [&](std::span<const char> probe) {
    return sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >=
           0;
  }});
  std::atomic<bool> reading{true};
  std::atomic<Nanos> readerCpu{0};
  std::thread reader([&] {
    char buffer[2048];
    while (reading) {
      pollfd ready{fd, POLLIN, 0};
      // The 20 ms limit lets the thread see that reading was cleared even when no more replies
      // arrive.
      if (poll(&ready, 1, 20) <= 0) continue;
      for (;;) {
        // One wakeup drains everything queued; MSG_DONTWAIT makes the empty socket return -1
        // instead of blocking.
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) break;
        engine.Receive(std::span<const char>(buffer, static_cast<std::size_t>(n)),
                       linktest::MonotonicNow());
      }
    }
    // The thread's CPU clock starts at zero, so its final reading is the whole cost and needs no
    // earlier value to subtract.
    readerCpu = ThreadCpu();
  });
  linktest::ProbeSettings settings;
  settings.probesPerSecond = rate;
  settings.size = 64;
  // The defaults, 20,000 a second for 2 seconds, give 40,000 probes.
  settings.count = static_cast<std::uint64_t>(rate * seconds);
  settings.kind = stamp ? linktest::ProbeKind::kStamp : linktest::ProbeKind::kPellow;
  const Nanos cpuBefore = ThreadCpu();
  if (!engine.Start(settings)) std::exit(1);
  while (engine.State() != linktest::RunState::kFinished) {
    engine.Poll();
    const auto wake = engine.NextWake();
    if (!wake) break;
    // The wake time is split into seconds and nanoseconds: 1,500,000,000 becomes 1 and
    // 500,000,000. It is an absolute time, so time spent in Poll doesn't lengthen the period, and
    // one already past returns at once.
    timespec at{static_cast<time_t>(*wake / linktest::kSecond),
                static_cast<long>(*wake % linktest::kSecond)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
  }
  const Nanos senderCpu = ThreadCpu() - cpuBefore;
  reading = false;
  // The join must come before readerCpu is read, since the reader stores it as its last act, and
  // before the socket is closed.
  reader.join();
  close(fd);
  const linktest::LinkResults r = engine.Snapshot();
  Figures figures;
  figures.sent = r.sent;
  figures.received = r.received;
  // Divides by probes sent, not answered; the floor of 1 avoids dividing by zero when none went
  // out.
  figures.cpuNsPerProbe = static_cast<double>(senderCpu + readerCpu.load()) /
                          static_cast<double>(std::max<std::uint64_t>(r.sent, 1));
  figures.medianUs = static_cast<double>(r.rtt.medianNs) / 1e3;
  figures.p99Us = static_cast<double>(r.rtt.p99Ns) / 1e3;
  return figures;
}

// Sorts its own copy, leaving the caller's order alone. Needs at least one value; five give index
// 2, the middle, and an even count gives the upper of the middle two.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 2;
  const double rate = argc > 2 ? std::atof(argv[2]) : 20'000;
  constexpr int kRounds = 5;
  std::vector<double> cpu[2], median[2], p99[2];
  for (int round = 0; round < kRounds; ++round) {
    // The bool doubles as the array index: 0 is Pellow, 1 is STAMP. Alternating them spreads any
    // drift in machine load over both.
    for (const bool stamp : {false, true}) {
      const Figures f = Round(stamp, rate, seconds);
      cpu[stamp].push_back(f.cpuNsPerProbe);
      median[stamp].push_back(f.medianUs);
      p99[stamp].push_back(f.p99Us);
      // A round with losses is reported but still counts in the medians.
      if (f.received != f.sent) {
        std::printf("  round %d %s: %llu of %llu answered\n", round + 1, stamp ? "STAMP" : "Pellow",
                    static_cast<unsigned long long>(f.received),
                    static_cast<unsigned long long>(f.sent));
      }
    }
  }
  std::printf("%g probes/s, %g s a round, %d rounds interleaved (medians; min-max)\n", rate,
              seconds, kRounds);
  // The last column is STAMP's median over Pellow's: 1100 ns against 1000 ns prints 1.10x.
  const auto row = [&](const char* what, std::vector<double>* values, const char* unit) {
    const auto [lo0, hi0] = std::minmax_element(values[0].begin(), values[0].end());
    const auto [lo1, hi1] = std::minmax_element(values[1].begin(), values[1].end());
    std::printf("  %-22s Pellow %8.2f %s (%.2f-%.2f)   STAMP %8.2f %s (%.2f-%.2f)   %.2fx\n", what,
                Median(values[0]), unit, *lo0, *hi0, Median(values[1]), unit, *lo1, *hi1,
                Median(values[1]) / Median(values[0]));
  };
  row("CPU per probe", cpu, "ns");
  row("round trip median", median, "us");
  row("round trip p99", p99, "us");
  return 0;
}
