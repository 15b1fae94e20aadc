#pragma once
// Durations as the command line gives them: a number with a unit, "250us", "500ms", "3s", "1.5s",
// "2m", "1h"; a bare number is seconds. Decimals are read exactly, to the nanosecond.

#include <chrono>
#include <string>
#include <string_view>

#include "cli/checked.h"

namespace cli {

using Duration = std::chrono::nanoseconds;

// The longest duration taken: longer ones are surely a mistake, and the sum of one with the
// monotonic clock's reading stays far from overflow.
inline constexpr Duration kLongestDuration = std::chrono::hours(24 * 366);

// option names the option in the reason given for a text that is no duration.
Checked<Duration> ParseDuration(std::string_view text, std::string_view option);

// Seconds with three decimals: "1.500 s".
std::string SecondsText(Duration duration);

}  // namespace cli
