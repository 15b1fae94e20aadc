#pragma once
// The UDP datagram inside one captured frame, for the link types a capture of a UDP link comes
// in: Ethernet (with VLAN tags, stacked or not), Linux cooked v1 and v2, raw IP (IPv4 or IPv6),
// and BSD loopback (host or network byte order). What holds no whole UDP datagram says why.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace capturefile {

// Why a frame was not replayed; the texts are the summary's.
enum class SkipReason { kNotIp, kNotUdp, kFragment, kTruncated };
inline constexpr int kSkipReasonCount = 4;
// "not IP", "not UDP", "fragment", "truncated".
const char* SkipReasonText(SkipReason reason);

struct UdpFrame {
  std::uint16_t sourcePort = 0;
  std::uint16_t destinationPort = 0;
  bool ipv6 = false;
  std::string_view payload;  // into the frame's bytes
};

// The link types (libpcap's DLT values) a frame can be read in.
bool KnownLinkType(int linkType);
// "Ethernet", "Linux cooked v1", ...; for the refusal of a file in another.
std::string LinkTypeText(int linkType);

// The datagram in frame (captured bytes; originalLength is the frame's length on the wire), or
// why there is none. A frame captured short of its datagram is truncated.
struct FrameReading {
  std::optional<UdpFrame> frame;
  SkipReason skipped = SkipReason::kNotIp;
};
FrameReading ReadUdpFrame(int linkType, std::span<const std::uint8_t> bytes,
                          std::uint32_t originalLength);

}  // namespace capturefile
