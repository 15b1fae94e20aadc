#pragma once
// What a sending did, counted so that no datagram goes unaccounted: sent, failed (by Winsock
// code), and how often a full send queue was waited out. Its texts are the live line and the
// summary of the packets window and pellow-cli.

#include <cstdint>
#include <map>
#include <string>

namespace packets {

class SendTally {
 public:
  explicit SendTally(std::int64_t startNs) : startNs_(startNs) {}

  void CountSent(std::uint64_t datagrams, std::uint64_t bytes, std::int64_t nowNs);
  void CountFailed(int winsockCode) {
    ++failures_[winsockCode];
    ++failed_;
  }
  void CountQueueFull() { ++queueFull_; }

  std::uint64_t Sent() const { return sent_; }
  std::uint64_t Bytes() const { return bytes_; }
  std::uint64_t Failed() const { return failed_; }
  std::uint64_t QueueFull() const { return queueFull_; }
  const std::map<int, std::uint64_t>& Failures() const { return failures_; }
  // The mean rate from the first send to the last (datagrams per second); 0 before two sends.
  double MeanRate() const;

  // "sent 1200, failed 0, 1000/s now, 1.2 s": the rate now over about the last second.
  std::string LiveText(std::int64_t nowNs);
  // "sent 5000 datagrams (600000 bytes) in 5.000 s, 1000.0/s mean; failed 2 (10065 x2);
  // send queue full 3 times", the parts after the first only when they are not 0.
  std::string SummaryText(std::int64_t nowNs) const;

 private:
  std::int64_t startNs_;
  std::int64_t firstNs_ = 0;
  std::int64_t lastNs_ = 0;
  std::uint64_t sent_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t failed_ = 0;
  std::uint64_t queueFull_ = 0;
  std::map<int, std::uint64_t> failures_;
  // The rate now: the count at the start of the current window of about a second.
  std::int64_t windowNs_ = 0;
  std::uint64_t windowSent_ = 0;
  double rateNow_ = 0;
};

}  // namespace packets
