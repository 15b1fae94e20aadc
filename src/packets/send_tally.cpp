#include "packets/send_tally.h"

#include <cstdio>

namespace packets {

namespace {

std::string Fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

void SendTally::CountSent(std::uint64_t datagrams, std::uint64_t bytes, std::int64_t nowNs) {
  if (datagrams == 0) return;
  if (sent_ == 0) {
    firstNs_ = nowNs;
    windowNs_ = nowNs;
  }
  sent_ += datagrams;
  bytes_ += bytes;
  lastNs_ = nowNs;
}

double SendTally::MeanRate() const {
  if (sent_ < 2 || lastNs_ <= firstNs_) return 0;
  return static_cast<double>(sent_ - 1) * 1e9 / static_cast<double>(lastNs_ - firstNs_);
}

std::string SendTally::LiveText(std::int64_t nowNs) {
  if (sent_ > 0 && nowNs - windowNs_ >= 1'000'000'000) {
    rateNow_ =
        static_cast<double>(sent_ - windowSent_) * 1e9 / static_cast<double>(nowNs - windowNs_);
    windowNs_ = nowNs;
    windowSent_ = sent_;
  }
  const double elapsed = static_cast<double>(nowNs - startNs_) / 1e9;
  return "sent " + std::to_string(sent_) + ", failed " + std::to_string(failed_) + ", " +
         Fixed(rateNow_, 0) + "/s now, " + Fixed(elapsed, 1) + " s";
}

std::string SendTally::SummaryText(std::int64_t nowNs) const {
  const double elapsed = static_cast<double>(nowNs - startNs_) / 1e9;
  std::string text = "sent " + std::to_string(sent_) +
                     (sent_ == 1 ? " datagram (" : " datagrams (") + std::to_string(bytes_) +
                     (bytes_ == 1 ? " byte) in " : " bytes) in ") + Fixed(elapsed, 3) + " s, " +
                     Fixed(MeanRate(), 1) + "/s mean";
  if (failed_ > 0) {
    text += "; failed " + std::to_string(failed_) + " (";
    bool first = true;
    for (const auto& [code, count] : failures_) {
      if (!first) text += ", ";
      first = false;
      text += std::to_string(code) + " x" + std::to_string(count);
    }
    text += ")";
  }
  if (queueFull_ > 0) {
    text +=
        "; send queue full " + std::to_string(queueFull_) + (queueFull_ == 1 ? " time" : " times");
  }
  return text;
}

}  // namespace packets
