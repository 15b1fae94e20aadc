/*
 * Checks an operator's settings one by one, stopping at the first outside its limits, and words
 * that fault for the operator. Some limits depend on the probe kind, so FaultText must be given
 * the kind that was checked, or its text names limits that were not applied.
 */
#include "linktest/probe_settings.h"

namespace linktest {

std::optional<SettingsFault> CheckSettings(const ProbeSettings& settings) {
  // Written so that NaN fails too.
  if (!(settings.probesPerSecond >= kMinProbesPerSecond &&
        settings.probesPerSecond <= kMaxProbesPerSecond)) {
    return SettingsFault::kRate;
  }
  if (settings.size < MinProbeSize(settings.kind) || settings.size > kMaxProbeSize) {
    return SettingsFault::kSize;
  }
  if (settings.count > MaxProbes(settings.kind)) return SettingsFault::kCount;
  if (settings.timeout < kMinTimeout || settings.timeout > kMaxTimeout) {
    return SettingsFault::kTimeout;
  }
  if (settings.duration < 0 || settings.duration > kMaxDuration) return SettingsFault::kDuration;
  // The second test needs a count to compare with: with count 0 a warm-up of 5 passes, with count
  // 5 it fails, as every probe would be left out of the figures.
  if (settings.warmup >= MaxProbes(settings.kind) ||
      (settings.count != 0 && settings.warmup >= settings.count)) {
    return SettingsFault::kWarmup;
  }
  if (settings.dscp < 0 || settings.dscp > kMaxDscp) return SettingsFault::kDscp;
  return std::nullopt;
}

std::string FaultText(SettingsFault fault, ProbeKind kind) {
  switch (fault) {
    case SettingsFault::kRate:
      return "Probes per second must be 0.1 to 1000000.";
    case SettingsFault::kSize:
      return "Probe size must be " + std::to_string(MinProbeSize(kind)) + " to " +
             std::to_string(kMaxProbeSize) + " bytes.";
    case SettingsFault::kCount:
      return "Count must be 0 (until stopped) to " + std::to_string(MaxProbes(kind)) + ".";
    case SettingsFault::kTimeout:
      return "Timeout must be 1 ms to 60 s.";
    case SettingsFault::kDuration:
      return "Duration must be 0 (by count) to 31 days.";
    case SettingsFault::kWarmup:
      return "Warm-up must be fewer probes than the count.";
    case SettingsFault::kDscp:
      return "DSCP must be 0 to 63.";
  }
  // Satisfies the paths on which fault holds no enumerator; the switch has no default, so a
  // compiler can warn when a new fault lacks its text.
  return {};
}

}  // namespace linktest
