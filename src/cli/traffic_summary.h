#pragma once
// The summary a command prints on stderr when it ends: the datagrams and bytes read, over how
// long, and at what rate.

#include <chrono>
#include <cstdint>
#include <string>

namespace cli {

class TrafficSummary {
 public:
  using Time = std::chrono::steady_clock::time_point;

  explicit TrafficSummary(Time start) : start_(start) {}

  void CountReceived(std::uint64_t bytes) {
    ++datagrams_;
    bytes_ += bytes;
  }

  std::uint64_t Datagrams() const { return datagrams_; }
  std::uint64_t Bytes() const { return bytes_; }

  // "received 12 datagrams, 3072 bytes in 1.500 s (8.0 datagrams/s, 2048 bytes/s)".
  std::string Text(Time end) const;

 private:
  Time start_;
  std::uint64_t datagrams_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace cli
