#include "cli/traffic_summary.h"

#include <cstdio>

#include "capture/datagram.h"
#include "cli/duration.h"

namespace cli {

std::string TrafficSummary::Text(Time end) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start_);
  const double seconds = static_cast<double>(elapsed.count()) / 1e9;
  const double perSecond = seconds > 0 ? static_cast<double>(datagrams_) / seconds : 0;
  const double bytesPerSecond = seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
  char rates[96];
  std::snprintf(rates, sizeof rates, " (%.1f datagrams/s, %.0f bytes/s)", perSecond,
                bytesPerSecond);
  std::string text = "received " + std::to_string(datagrams_) +
                     (datagrams_ == 1 ? " datagram, " : " datagrams, ") + std::to_string(bytes_) +
                     (bytes_ == 1 ? " byte in " : " bytes in ") + SecondsText(elapsed) + rates;
  if (systemDropped_ > 0) text += ", " + std::to_string(systemDropped_) + " dropped by the system";
  if (logDropped_ > 0) text += ", " + std::to_string(logDropped_) + " dropped by the log";
  return text;
}

std::string TrafficSummary::Json(Time end) const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start_);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(elapsed.count()) / 1e9);
  const auto field = [](const char* name, std::uint64_t value) {
    return std::string(",\"") + name + "\":" + std::to_string(value);
  };
  return "{\"received\":" + std::to_string(datagrams_) + field("bytes", bytes_) +
         ",\"seconds\":" + seconds + field("echoed", echoed_) +
         field("echo_refused", echoRefused_) + field("system_dropped", systemDropped_) +
         field("log_dropped", logDropped_) + field("not_printed", unprinted_) + "}";
}

std::vector<std::string> TrafficSummary::Lines(Time end) const {
  std::vector<std::string> lines{Text(end)};
  if (tooLong_ > 0) {
    lines.push_back(std::to_string(tooLong_) +
                    (tooLong_ == 1 ? " datagram over " : " datagrams over ") +
                    std::to_string(capture::kLargestReceived) + " bytes dropped");
  }
  if (unprinted_ > 0) {
    lines.push_back(std::to_string(unprinted_) + (unprinted_ == 1 ? " datagram" : " datagrams") +
                    " read but not printed: the output fell behind");
  }
  return lines;
}

}  // namespace cli
