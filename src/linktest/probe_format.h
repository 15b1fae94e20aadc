#pragma once
// The link test's probe: plain ASCII that any echo server returns unchanged, fixed width so that a
// capture shows it at a glance:
//
//   PELLOW 1a2b3c4d 0000000042 00000012345678901234......
//   "PELLOW", blank, run id (8 lower-case hex digits), blank, sequence (10 decimal digits), blank,
//   send time in ns of the sender's monotonic clock (20 decimal digits), then '.' up to the size.
//
// A probe is kProbeHeaderSize to kMaxProbeSize bytes. Parsing is strict: anything that is not
// exactly this form (a foreign datagram, a truncated or altered echo) is rejected.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace linktest {

inline constexpr std::size_t kProbeHeaderSize = 47;
inline constexpr std::size_t kMaxProbeSize = 2048;  // the most the endpoint receives whole
inline constexpr std::uint64_t kMaxSequence = 9'999'999'999;

struct ProbeHeader {
  std::uint32_t runId = 0;
  std::uint64_t sequence = 0;  // 0 to kMaxSequence
  std::uint64_t sendTimeNs = 0;
  friend bool operator==(const ProbeHeader&, const ProbeHeader&) = default;
};

// Whether size is one a probe may have.
constexpr bool IsProbeSize(std::size_t size) {
  return size >= kProbeHeaderSize && size <= kMaxProbeSize;
}

// The probe's bytes; size must satisfy IsProbeSize and header.sequence be at most kMaxSequence.
std::string BuildProbe(const ProbeHeader& header, std::size_t size);

// Rewrites only the header of a probe already built (out holds the padding): the engine's way to
// send without allocating.
void WriteProbeHeader(const ProbeHeader& header, std::span<char, kProbeHeaderSize> out);

// The header of a well-formed probe of any valid size; nullopt for anything else.
std::optional<ProbeHeader> ParseProbe(std::span<const char> bytes);

}  // namespace linktest
