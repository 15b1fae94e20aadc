/*
 * Checks a link test's settings in a fixed order, stopping at the first one out of range, and
 * words that fault for the operator.
 */
#include "linktest/probe_settings.h"

namespace linktest {

std::optional<SettingsFault> CheckSettings(const ProbeSettings& settings) {
  // Written so that NaN fails too.
  if (!(settings.probesPerSecond >= kMinProbesPerSecond &&
        settings.probesPerSecond <= kMaxProbesPerSecond)) {
    return SettingsFault::kRate;
  }
  if (!IsProbeSize(settings.size)) return SettingsFault::kSize;
  if (settings.count > kMaxSequence + 1) return SettingsFault::kCount;
  if (settings.timeout < kMinTimeout || settings.timeout > kMaxTimeout) {
    return SettingsFault::kTimeout;
  }
  return std::nullopt;
}

std::string FaultText(SettingsFault fault) {
  switch (fault) {
    case SettingsFault::kRate:
      // The rate and timeout limits are written out here and must be changed together with their
      // constants; the size and count texts are built from theirs.
      return "Probes per second must be 0.1 to 1000000.";
    case SettingsFault::kSize:
      return "Probe size must be " + std::to_string(kProbeHeaderSize) + " to " +
             std::to_string(kMaxProbeSize) + " bytes.";
    case SettingsFault::kCount:
      return "Count must be 0 (until stopped) to " + std::to_string(kMaxSequence + 1) + ".";
    case SettingsFault::kTimeout:
      return "Timeout must be 1 ms to 60 s.";
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

}  // namespace linktest
