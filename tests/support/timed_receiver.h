#pragma once
// A UDP socket on 127.0.0.1 of the network the constructing thread is in, read by a thread of its
// own as the datagrams come, with the kernel's receive times: what a pacing test measures a
// sender by (the count, the mean rate from the first arrival to the last, and whether numbered
// datagrams "n<seq>..." came in order from 1). Its buffer holds 64 MiB when the process may
// force it (as root), so a reader a loaded machine delays drops nothing.

#include <cstdint>
#include <memory>

namespace testing_support {

struct Arrivals {
  std::uint64_t count = 0;
  std::int64_t firstNs = 0;  // the kernel's receive times, CLOCK_REALTIME
  std::int64_t lastNs = 0;
  bool inOrder = true;        // every datagram starting "n" was "n<its number>" then a blank or end
  std::uint64_t dropped = 0;  // what the socket dropped for want of room (SO_RXQ_OVFL)

  // Datagrams per second from the first arrival to the last; 0 before two.
  double MeanRate() const {
    return count > 1 && lastNs > firstNs
               ? static_cast<double>(count - 1) * 1e9 / static_cast<double>(lastNs - firstNs)
               : 0;
  }
};

class TimedReceiver {
 public:
  TimedReceiver();  // the port is 0 when no socket could be bound
  ~TimedReceiver();
  TimedReceiver(const TimedReceiver&) = delete;
  TimedReceiver& operator=(const TimedReceiver&) = delete;

  std::uint16_t Port() const;
  // What came so far.
  Arrivals Now() const;
  // Waits until count datagrams came, or none came for quietMs (at most 60 s in all).
  Arrivals WaitFor(std::uint64_t count, int quietMs) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
