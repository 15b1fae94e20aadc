/*
 * Reads the system clock once and splits that single reading into local calendar fields and
 * milliseconds.
 */
#include "session/clock.h"

#include <chrono>
#include <ctime>

namespace session {

LocalDateTime SystemClock::Now() {
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch = now.time_since_epoch();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  LocalDateTime result;
  // The C library counts years from 1900 and months from 0.
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
  // Taken from the same reading as the seconds, so the two cannot straddle a second's turn.
  result.millisecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
  return result;
}

}  // namespace session
