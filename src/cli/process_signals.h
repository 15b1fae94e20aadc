#pragma once
// The process's signals as a command-line tool wants them: SIGINT, SIGTERM and SIGHUP become a
// request to end, so a command stops where it is and prints its summary instead of dying; SIGPIPE
// is ignored, so a reader that went away (`| head -1`) shows up as a failed write that ends the
// command. Waits end as soon as an end is requested, whichever thread the signal reached: the
// handler writes to a pipe that every wait watches.
//
// Signal handlers are process-wide, so at most one ProcessSignals may live at a time; it puts
// the previous handlers back when it goes.

#include <chrono>
#include <csignal>
#include <span>

namespace cli {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class WaitEnd { kDeadline, kReadable, kStop };

class ProcessSignals {
 public:
  ProcessSignals();
  ~ProcessSignals();
  ProcessSignals(const ProcessSignals&) = delete;
  ProcessSignals& operator=(const ProcessSignals&) = delete;

  // Whether SIGINT, SIGTERM or SIGHUP came (or RequestStop was called).
  bool StopRequested() const;
  // How often an end was asked for: a command that ends in steps (the link test waits for its
  // last echoes) takes a second request as "now".
  int StopCount() const;
  // The signal that asked last, 0 for none or RequestStop.
  int StopSignal() const;
  // The same request from inside the program (a reader that went away).
  void RequestStop();

  // Waits until the deadline, an end is requested (more than stopsSeen times), or (fd >= 0) fd
  // has something to read.
  WaitEnd WaitUntil(SteadyTime deadline, int fd = -1, int stopsSeen = 0) const;
  // The same for any of several descriptors (at most 8); it also ends, as kDeadline, when a
  // SIGHUP came after WatchHangup (more than hangupsSeen times).
  WaitEnd WaitUntil(SteadyTime deadline, std::span<const int> fds, int stopsSeen,
                    int hangupsSeen) const;

  // From now on SIGHUP asks for a re-read (counted) instead of ending the process; the previous
  // handler comes back when this object goes.
  void WatchHangup();
  int HangupCount() const;

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  struct sigaction previousPipe_ {};
  struct sigaction previousHup_ {};
  bool watchingHangup_ = false;
};

}  // namespace cli
