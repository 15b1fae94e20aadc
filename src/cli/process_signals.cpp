#include "cli/process_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace cli {

namespace {

// What the handler may touch: a flag and a pipe, nothing that allocates or locks.
std::atomic<int> stopSignal{0};
std::atomic<int> stopCount{0};
std::atomic<int> hangupCount{0};
int wakeRead = -1;
int wakeWrite = -1;

void Wake() {
  const char byte = 1;
  // A full pipe already wakes every wait; the result changes nothing.
  [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
}

extern "C" void OnStopSignal(int signal) {
  // The write may change errno under the code that was interrupted. The count rises before the
  // byte goes out, so whoever the byte wakes sees the request.
  const int savedErrno = errno;
  stopSignal.store(signal);
  stopCount.fetch_add(1);
  Wake();
  errno = savedErrno;
}

extern "C" void OnHangup(int) {
  const int savedErrno = errno;
  hangupCount.fetch_add(1);
  Wake();
  errno = savedErrno;
}

void Install(int signal, void (*handler)(int), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR
  sigaction(signal, &action, &previous);
}

}  // namespace

ProcessSignals::ProcessSignals() {
  stopSignal.store(0);
  stopCount.store(0);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  Install(SIGINT, OnStopSignal, previousInt_);
  Install(SIGTERM, OnStopSignal, previousTerm_);
  // A closed terminal ends a command as SIGTERM does: the capture file whole, the summary
  // printed (until WatchHangup makes it a re-read).
  Install(SIGHUP, OnStopSignal, previousHup_);
  Install(SIGPIPE, SIG_IGN, previousPipe_);
}

ProcessSignals::~ProcessSignals() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  sigaction(SIGPIPE, &previousPipe_, nullptr);
  sigaction(SIGHUP, &previousHup_, nullptr);
  if (wakeRead >= 0) close(wakeRead);
  if (wakeWrite >= 0) close(wakeWrite);
  wakeRead = wakeWrite = -1;
}

bool ProcessSignals::StopRequested() const { return stopCount.load() > 0; }

int ProcessSignals::StopCount() const { return stopCount.load(); }

int ProcessSignals::StopSignal() const { return stopSignal.load(); }

void ProcessSignals::RequestStop() {
  // StopSignal is left as it was, so it stays 0 when no signal came.
  stopCount.fetch_add(1);
  Wake();
}

void ProcessSignals::WatchHangup() {
  if (watchingHangup_) return;
  hangupCount.store(0);
  struct sigaction replaced {};
  Install(SIGHUP, OnHangup, replaced);
  watchingHangup_ = true;
}

int ProcessSignals::HangupCount() const { return hangupCount.load(); }

WaitEnd ProcessSignals::WaitUntil(SteadyTime deadline, std::span<const int> fds, int stopsSeen,
                                  int hangupsSeen) const {
  constexpr std::size_t kMostWatched = 8;
  for (;;) {
    if (StopCount() > stopsSeen) return WaitEnd::kStop;
    if (HangupCount() > hangupsSeen) return WaitEnd::kDeadline;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return WaitEnd::kDeadline;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    pollfd watched[kMostWatched + 1] = {{wakeRead, POLLIN, 0}};
    nfds_t count = 1;
    for (const int fd : fds) {
      if (fd >= 0 && count <= kMostWatched) watched[count++] = {fd, POLLIN, 0};
    }
    const int ready = ppoll(watched, count, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) return WaitEnd::kDeadline;
    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
      char drained[64];
      while (read(wakeRead, drained, sizeof drained) > 0) {
      }
    }
    for (nfds_t i = 1; ready > 0 && i < count; ++i) {
      if ((watched[i].revents & (POLLIN | POLLERR)) != 0) return WaitEnd::kReadable;
    }
  }
}

// A stop comes first, then the deadline, then the descriptor. A signal landing between the count
// check and ppoll has left a byte in the pipe, so ppoll returns at once. A deadline already past
// returns without looking at fd.
WaitEnd ProcessSignals::WaitUntil(SteadyTime deadline, int fd, int stopsSeen) const {
  for (;;) {
    if (StopCount() > stopsSeen) return WaitEnd::kStop;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return WaitEnd::kDeadline;
    // Worked out anew each round, so interruptions do not lengthen the wait. 1.5 seconds left
    // become tv_sec 1 and tv_nsec 500000000.
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    pollfd watched[2] = {{wakeRead, POLLIN, 0}, {fd, POLLIN, 0}};
    const int ready = ppoll(watched, fd >= 0 ? 2 : 1, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) return WaitEnd::kDeadline;
    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
      // The count holds what the bytes told; emptied, the pipe wakes only for a new request.
      char drained[64];
      while (read(wakeRead, drained, sizeof drained) > 0) {
      }
    }
    // POLLERR counts as readable so that the caller goes to read and meets the error. A stop seen
    // in the same round is not lost: the count makes the next call return kStop.
    if (ready > 0 && fd >= 0 && (watched[1].revents & (POLLIN | POLLERR)) != 0) {
      return WaitEnd::kReadable;
    }
  }
}

}  // namespace cli
