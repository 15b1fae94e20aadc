#include "cli/paced_sending.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

namespace cli {

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

packets::native::Destination DestinationOf(const udp::NetAddress& address) {
  packets::native::Destination to;
  to.ipv6 = address.family() == udp::NetAddress::Family::kIpv6;
  to.port = address.Port();
  to.scopeId = address.ScopeId();
  std::memcpy(to.bytes.data(), address.Bytes().data(), to.bytes.size());
  return to;
}

bool RunPaced(const PacedLoop& loop, DatagramSocket& socket, CliServices& services,
              ErrorAnswers& answers) {
  // The live line goes to a terminal only, rewritten in place about twice a second.
  const bool terminal = isatty(2) != 0;
  std::int64_t nextProgressNs = SteadyNs();
  const auto showProgress = [&](std::int64_t nowNs, bool last) {
    if (!terminal || (!last && nowNs < nextProgressNs)) return;
    nextProgressNs = nowNs + 500'000'000;
    const std::string line = "\r" + loop.progress(nowNs) + "\x1b[K" + (last ? "\n" : "");
    (void)!write(2, line.data(), line.size());
  };
  const int fd = socket.Descriptor();
  bool running = true;
  bool stopped = false;
  while (running) {
    if (services.signals.StopRequested() || services.out.Error() != 0) {
      stopped = true;
      break;
    }
    const std::int64_t now = SteadyNs();
    running = loop.sendDue(now);
    // The answers are read as they come, so that the socket's pending error they leave never
    // fails a send.
    DrainAnswers(fd, answers);
    showProgress(now, false);
    if (!running) break;
    const std::int64_t next = loop.nextDueNs();
    if (next > SteadyNs()) {
      const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(next));
      // Woken by a reply when they are waited for (or an ICMP answer beside it), or by a stop.
      const WaitEnd end = services.signals.WaitUntil(until, loop.readReplies ? fd : -1);
      if (end == WaitEnd::kStop) {
        stopped = true;
        break;
      }
      if (end == WaitEnd::kReadable) {
        DrainAnswers(fd, answers);
        loop.readReplies();
      }
    }
  }
  DrainAnswers(fd, answers);
  showProgress(SteadyNs(), true);
  return !stopped;
}

}  // namespace cli
