#pragma once
// What the operator sets for a link test, with the limits the engine accepts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "linktest/clock.h"
#include "linktest/probe_format.h"

namespace linktest {

inline constexpr double kMinProbesPerSecond = 0.1;
inline constexpr double kMaxProbesPerSecond = 1'000'000;
inline constexpr Nanos kMinTimeout = kMillisecond;
inline constexpr Nanos kMaxTimeout = 60 * kSecond;
inline constexpr Nanos kDefaultTimeout = kSecond;

struct ProbeSettings {
  double probesPerSecond = 10;
  std::size_t size = 64;            // bytes of each probe, kProbeHeaderSize to kMaxProbeSize
  std::uint64_t count = 0;          // probes to send; 0: until stopped (or the sequences run out)
  Nanos timeout = kDefaultTimeout;  // a probe unanswered this long is lost
  friend bool operator==(const ProbeSettings&, const ProbeSettings&) = default;
};

enum class SettingsFault { kRate, kSize, kCount, kTimeout };

// The first setting out of its limits, if any.
std::optional<SettingsFault> CheckSettings(const ProbeSettings& settings);

// A line for the operator naming the limits, e.g. "Probe size must be 47 to 2048 bytes."
std::string FaultText(SettingsFault fault);

}  // namespace linktest
