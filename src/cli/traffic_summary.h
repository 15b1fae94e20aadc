#pragma once
// The summary a command prints on stderr when it ends: the datagrams and bytes read, over how
// long and at what rate, what was lost before it could be read (dropped by the system, its
// receive buffer full; dropped by the log, its hand-over full), and those it could not show
// (dropped as too long, or read while the output fell behind).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

class TrafficSummary {
 public:
  using Time = std::chrono::steady_clock::time_point;

  explicit TrafficSummary(Time start) : start_(start) {}

  void CountReceived(std::uint64_t bytes) {
    ++datagrams_;
    bytes_ += bytes;
  }
  void CountTooLong() { ++tooLong_; }
  void CountUnprinted(std::uint64_t datagrams) { unprinted_ += datagrams; }
  std::uint64_t Unprinted() const { return unprinted_; }
  void SetLost(std::uint64_t bySystem, std::uint64_t byLog) {
    systemDropped_ = bySystem;
    logDropped_ = byLog;
  }
  void SetEchoes(std::uint64_t echoed, std::uint64_t refused) {
    echoed_ = echoed;
    echoRefused_ = refused;
  }

  std::uint64_t Datagrams() const { return datagrams_; }
  std::uint64_t Bytes() const { return bytes_; }

  // "received 12 datagrams, 3072 bytes in 1.500 s (8.0 datagrams/s, 2048 bytes/s)", ending with
  // ", 5 dropped by the system" and ", 2 dropped by the log" when they are not 0.
  std::string Text(Time end) const;
  // Text, then a line for each kind of datagram not shown, when there were any.
  std::vector<std::string> Lines(Time end) const;
  // The same as one JSON object on one line: {"received":12,"bytes":3072,"seconds":1.5,
  // "echoed":0,"echo_refused":0,"system_dropped":5,"log_dropped":2,"not_printed":0}.
  std::string Json(Time end) const;

 private:
  Time start_;
  std::uint64_t datagrams_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t tooLong_ = 0;
  std::uint64_t unprinted_ = 0;
  std::uint64_t systemDropped_ = 0;
  std::uint64_t logDropped_ = 0;
  std::uint64_t echoed_ = 0;
  std::uint64_t echoRefused_ = 0;
};

}  // namespace cli
