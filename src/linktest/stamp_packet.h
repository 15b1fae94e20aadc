#pragma once
// The unauthenticated test packets of STAMP (RFC 8762), which TWAMP-Light (RFC 5357, Appendix I)
// shares: what a session-sender sends and what a session-reflector answers. Both are 44 bytes at
// least, big-endian, padded with zeros to the probe size:
//
//   session-sender                        session-reflector
//    0  sequence number (4)                0  sequence number (4), the reflector's own
//    4  timestamp (8, NTP)                 4  timestamp (8): when the answer left
//   12  error estimate (2)                12  error estimate (2)
//   14  MBZ (30)                          14  MBZ (2)
//                                         16  receive timestamp (8): when the probe came
//                                         24  session-sender sequence number (4)
//                                         28  session-sender timestamp (8)
//                                         36  session-sender error estimate (2)
//                                         38  MBZ (2)
//                                         40  session-sender TTL (1)
//                                         41  MBZ (3)
//
// Parsing is strict: a packet shorter than 44 bytes or with a bit set in an MBZ field is not
// STAMP. Padding beyond the base packet is not looked at.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace linktest {

inline constexpr std::size_t kStampPacketSize = 44;
inline constexpr std::uint16_t kStampPort = 862;
inline constexpr std::uint64_t kMaxStampSequence = 0xFFFF'FFFF;

// An NTP timestamp: seconds since 1900 in the high 32 bits, the fraction of a second in the low.
using NtpTime = std::uint64_t;
// Nanoseconds since 1970 UTC as NTP, rounded down to the fraction's 2^-32 s.
NtpTime NtpOfWall(std::int64_t wallNs);
// And back, to the nanosecond below.
std::int64_t WallOfNtp(NtpTime ntp);

// RFC 4656's error estimate: S (the clock is synchronised to UTC), Z (0: NTP format), a 6-bit
// scale and an 8-bit multiplier; the error is multiplier * 2^(scale - 32) s. The multiplier is
// never 0.
struct ErrorEstimate {
  std::uint16_t bits = 0;
  bool Synchronised() const { return (bits & 0x8000) != 0; }
  // The smallest estimate of the form that is at least errorSeconds (capped at the largest).
  static ErrorEstimate Of(bool synchronised, double errorSeconds);
  double Seconds() const;
  friend bool operator==(const ErrorEstimate&, const ErrorEstimate&) = default;
};

struct StampSenderPacket {
  std::uint32_t sequence = 0;
  NtpTime timestamp = 0;
  ErrorEstimate error{};
  friend bool operator==(const StampSenderPacket&, const StampSenderPacket&) = default;
};

struct StampReflectorPacket {
  std::uint32_t sequence = 0;
  NtpTime timestamp = 0;
  ErrorEstimate error{};
  NtpTime receiveTimestamp = 0;
  std::uint32_t senderSequence = 0;
  NtpTime senderTimestamp = 0;
  ErrorEstimate senderError{};
  std::uint8_t senderTtl = 0;
  friend bool operator==(const StampReflectorPacket&, const StampReflectorPacket&) = default;
};

// The packet's bytes, padded with zeros to size (at least kStampPacketSize).
std::string BuildStampSender(const StampSenderPacket& packet, std::size_t size);
std::string BuildStampReflector(const StampReflectorPacket& packet, std::size_t size);
// Rewrites the base packet of a buffer built before (the padding stays): sending without
// allocating. out holds at least kStampPacketSize bytes.
void WriteStampSender(const StampSenderPacket& packet, std::span<char> out);
void WriteStampReflector(const StampReflectorPacket& packet, std::span<char> out);

std::optional<StampSenderPacket> ParseStampSender(std::span<const char> bytes);
std::optional<StampReflectorPacket> ParseStampReflector(std::span<const char> bytes);

}  // namespace linktest
