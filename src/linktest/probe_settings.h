#pragma once
// What the operator sets for a link test, with the limits the engine accepts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "linktest/clock.h"
#include "linktest/probe_format.h"
#include "linktest/stamp_packet.h"

namespace linktest {

inline constexpr double kMinProbesPerSecond = 0.1;
inline constexpr double kMaxProbesPerSecond = 1'000'000;
inline constexpr Nanos kMinTimeout = kMillisecond;
inline constexpr Nanos kMaxTimeout = 60 * kSecond;
inline constexpr Nanos kDefaultTimeout = kSecond;
inline constexpr Nanos kMaxDuration = 31LL * 24 * 3600 * kSecond;

// What the probes are: Pellow's own, which any echo server returns, or STAMP session-sender
// packets (RFC 8762), which a STAMP or TWAMP-Light reflector answers.
enum class ProbeKind { kPellow, kStamp };
// Whether the reflector numbers its answers per session (stateful, as RFC 8762's and Pellow's
// do), which splits the loss by direction, or copies the sender's numbers (stateless).
enum class ReflectorKind { kStateful, kStateless };

inline constexpr int kMaxDscp = 63;

struct ProbeSettings {
  double probesPerSecond = 10;
  std::size_t size = 64;            // bytes of each probe, MinProbeSize(kind) to kMaxProbeSize
  std::uint64_t count = 0;          // probes to send; 0: until stopped (or the sequences run out)
  Nanos timeout = kDefaultTimeout;  // a probe unanswered this long is lost
  ProbeKind kind = ProbeKind::kPellow;
  ReflectorKind reflector = ReflectorKind::kStateful;  // STAMP only
  Nanos duration = 0;        // > 0: probes go out this long (and no more than count, if set)
  std::uint64_t warmup = 0;  // the first probes left out of every figure
  int dscp = 0;              // the probes' DSCP, 0 to kMaxDscp: the caller marks its socket
  friend bool operator==(const ProbeSettings&, const ProbeSettings&) = default;
};

// The smallest probe of a kind: Pellow's header, STAMP's base packet.
constexpr std::size_t MinProbeSize(ProbeKind kind) {
  return kind == ProbeKind::kStamp ? kStampPacketSize : kProbeHeaderSize;
}
// The most probes a run numbers.
constexpr std::uint64_t MaxProbes(ProbeKind kind) {
  return (kind == ProbeKind::kStamp ? kMaxStampSequence : kMaxSequence) + 1;
}

enum class SettingsFault { kRate, kSize, kCount, kTimeout, kDuration, kWarmup, kDscp };

// The first setting out of its limits, if any.
std::optional<SettingsFault> CheckSettings(const ProbeSettings& settings);

// A line for the operator naming the limits, e.g. "Probe size must be 47 to 2048 bytes." (the
// smallest size that of the kind given).
std::string FaultText(SettingsFault fault, ProbeKind kind = ProbeKind::kPellow);

}  // namespace linktest
