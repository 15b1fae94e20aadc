/*
 * Converts between wall time and NTP time, packs a clock error into 16 bits, and writes and reads
 * both test packets at fixed offsets. The Build functions allocate a zeroed buffer and leave the
 * base packet to the Write functions, which can then refill the same buffer for each send. The
 * parsers check the length before touching a byte, then the fields that must be zero, and only
 * then read values.
 */
#include "linktest/stamp_packet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace linktest {
namespace {

// 1900-01-01 to 1970-01-01.
constexpr std::uint64_t kNtpEpochOffset = 2'208'988'800;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

void Put16(char* at, std::uint16_t v) {
  at[0] = static_cast<char>(v >> 8);
  at[1] = static_cast<char>(v);
}
void Put32(char* at, std::uint32_t v) {
  Put16(at, static_cast<std::uint16_t>(v >> 16));
  Put16(at + 2, static_cast<std::uint16_t>(v));
}
void Put64(char* at, std::uint64_t v) {
  Put32(at, static_cast<std::uint32_t>(v >> 32));
  Put32(at + 4, static_cast<std::uint32_t>(v));
}
std::uint16_t Get16(const char* at) {
  // char may be signed: without the cast a byte of 0x80 or more would extend its sign over the
  // other bits.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) << 8 |
                                    static_cast<unsigned char>(at[1]));
}
std::uint32_t Get32(const char* at) {
  return static_cast<std::uint32_t>(Get16(at)) << 16 | Get16(at + 2);
}
std::uint64_t Get64(const char* at) {
  return static_cast<std::uint64_t>(Get32(at)) << 32 | Get32(at + 4);
}

bool Zero(const char* from, std::size_t count) {
  return std::all_of(from, from + count, [](char c) { return c == 0; });
}

}  // namespace

NtpTime NtpOfWall(std::int64_t wallNs) {
  std::int64_t seconds = wallNs / kNsPerSecond;
  std::int64_t ns = wallNs % kNsPerSecond;
  // Division truncates toward zero, but the fraction must count forward from the second below: -1
  // ns becomes second -1 and 999'999'999 ns.
  if (ns < 0) {
    ns += kNsPerSecond;
    --seconds;
  }
  // ns < 2^30, so ns << 32 stays below 2^62.
  const std::uint64_t fraction =
      (static_cast<std::uint64_t>(ns) << 32) / static_cast<std::uint64_t>(kNsPerSecond);
  const auto ntpSeconds = static_cast<std::uint64_t>(seconds) + kNtpEpochOffset;
  return (ntpSeconds & 0xFFFF'FFFF) << 32 | fraction;
}

// Both directions round down, so a round trip through NTP can lose a nanosecond: 1 ns becomes
// fraction 4, which comes back as 0.
std::int64_t WallOfNtp(NtpTime ntp) {
  const auto seconds =
      static_cast<std::int64_t>(ntp >> 32) - static_cast<std::int64_t>(kNtpEpochOffset);
  // The fraction < 2^32 times 10^9 < 2^30 stays below 2^62.
  const auto ns = static_cast<std::int64_t>(((ntp & 0xFFFF'FFFF) * 1'000'000'000ULL) >> 32);
  return seconds * kNsPerSecond + ns;
}

ErrorEstimate ErrorEstimate::Of(bool synchronised, double errorSeconds) {
  const std::uint16_t s = synchronised ? 0x8000 : 0;
  const double units = std::max(errorSeconds, 0.0) * 4294967296.0;  // in 2^-32 s
  // The first scale whose rounded-up multiplier fits 8 bits is the finest one. For 0.001 s, units
  // is about 4'294'967; scale 14 would need 263, scale 15 needs 132, and 132 * 2^-17 s is about
  // 0.001007 s, not below the error asked for.
  for (int scale = 0; scale < 64; ++scale) {
    const double multiplier = std::ceil(units / std::ldexp(1.0, scale));
    if (multiplier <= 255) {
      // An error of 0 gives multiplier 0 at scale 0, which the format does not allow, so it is
      // raised to 1.
      const auto m = static_cast<std::uint16_t>(std::max(multiplier, 1.0));
      return {static_cast<std::uint16_t>(s | scale << 8 | m)};
    }
  }
  return {static_cast<std::uint16_t>(s | 63 << 8 | 255)};
}

double ErrorEstimate::Seconds() const {
  // The mask drops S and Z, which share the high byte with the scale.
  const int scale = (bits >> 8) & 0x3F;
  return std::ldexp(static_cast<double>(bits & 0xFF), scale - 32);
}

void WriteStampSender(const StampSenderPacket& p, std::span<char> out) {
  char* at = out.data();
  Put32(at, p.sequence);
  Put64(at + 4, p.timestamp);
  Put16(at + 12, p.error.bits);
  std::memset(at + 14, 0, kStampPacketSize - 14);
}

void WriteStampReflector(const StampReflectorPacket& p, std::span<char> out) {
  char* at = out.data();
  // Cleared first, so the gaps at 14, 38 and 41 are zero even in a reused buffer; clearing later
  // would wipe the fields.
  std::memset(at, 0, kStampPacketSize);
  Put32(at, p.sequence);
  Put64(at + 4, p.timestamp);
  Put16(at + 12, p.error.bits);
  Put64(at + 16, p.receiveTimestamp);
  Put32(at + 24, p.senderSequence);
  Put64(at + 28, p.senderTimestamp);
  Put16(at + 36, p.senderError.bits);
  at[40] = static_cast<char>(p.senderTtl);
}

std::string BuildStampSender(const StampSenderPacket& packet, std::size_t size) {
  // A smaller size is raised to the base packet, as WriteStampSender fills all 44 bytes without
  // checking the span.
  std::string bytes(std::max(size, kStampPacketSize), '\0');
  WriteStampSender(packet, bytes);
  return bytes;
}

std::string BuildStampReflector(const StampReflectorPacket& packet, std::size_t size) {
  std::string bytes(std::max(size, kStampPacketSize), '\0');
  WriteStampReflector(packet, bytes);
  return bytes;
}

std::optional<StampSenderPacket> ParseStampSender(std::span<const char> bytes) {
  if (bytes.size() < kStampPacketSize) return std::nullopt;
  const char* at = bytes.data();
  // These 30 bytes are where an answer holds its receive time and the sender's fields, so an
  // answer with any of them set is not taken for a probe.
  if (!Zero(at + 14, kStampPacketSize - 14)) return std::nullopt;
  return StampSenderPacket{Get32(at), Get64(at + 4), {Get16(at + 12)}};
}

std::optional<StampReflectorPacket> ParseStampReflector(std::span<const char> bytes) {
  if (bytes.size() < kStampPacketSize) return std::nullopt;
  const char* at = bytes.data();
  if (!Zero(at + 14, 2) || !Zero(at + 38, 2) || !Zero(at + 41, 3)) return std::nullopt;
  StampReflectorPacket p;
  p.sequence = Get32(at);
  p.timestamp = Get64(at + 4);
  p.error = {Get16(at + 12)};
  p.receiveTimestamp = Get64(at + 16);
  p.senderSequence = Get32(at + 24);
  p.senderTimestamp = Get64(at + 28);
  p.senderError = {Get16(at + 36)};
  p.senderTtl = static_cast<std::uint8_t>(at[40]);
  return p;
}

}  // namespace linktest
