#pragma once
// The summary a command prints on stderr when it ends: the datagrams and bytes read, over how
// long and at what rate, and those it could not show (dropped as too long, or read while the
// output fell behind).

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

  std::uint64_t Datagrams() const { return datagrams_; }
  std::uint64_t Bytes() const { return bytes_; }

  // "received 12 datagrams, 3072 bytes in 1.500 s (8.0 datagrams/s, 2048 bytes/s)".
  std::string Text(Time end) const;
  // Text, then a line for each kind of datagram not shown, when there were any.
  std::vector<std::string> Lines(Time end) const;

 private:
  Time start_;
  std::uint64_t datagrams_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t tooLong_ = 0;
  std::uint64_t unprinted_ = 0;
};

}  // namespace cli
