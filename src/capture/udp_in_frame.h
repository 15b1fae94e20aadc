#pragma once
// The UDP datagram inside one frame of a capture file, in the link types a capture of a UDP link
// comes in: raw IP (IPv4 or IPv6), Ethernet (with VLAN tags, stacked or not), Linux cooked v1 and
// v2, and BSD loopback (host or network byte order). Addresses and ports from the IP and UDP
// headers; a frame that holds no datagram says why.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "capture/raw_address.h"

namespace capture {

// libpcap's DLT values of the link types read (as pcap_datalink gives them on Linux).
enum class FrameLink : int {
  kNull = 0,
  kEthernet = 1,
  kRaw = 12,
  kLoop = 108,
  kLinuxCooked = 113,
  kIpv4 = 228,
  kIpv6 = 229,
  kLinuxCooked2 = 276,
};
std::optional<FrameLink> KnownFrameLink(int dlt);

// Why a frame gave no row: not IP (ARP, ...), IP but not UDP, a fragment of a datagram, or
// captured short of a datagram of up to 2048 bytes.
enum class FrameSkip : std::uint8_t { kNotIp, kNotUdp, kFragment, kTruncated };
inline constexpr int kFrameSkips = 4;

struct UdpInFrame {
  RawAddress source;
  RawAddress destination;
  // The link said the frame was sent by this host (Linux cooked captures tell).
  bool outgoing = false;
  std::uint32_t length = 0;  // the datagram's length by its UDP header
  std::string_view bytes;    // what the frame holds of it: all, or its first bytes
};

struct FrameReading {
  std::optional<UdpInFrame> datagram;
  FrameSkip skipped = FrameSkip::kNotIp;
};

FrameReading ReadUdpInFrame(FrameLink link, std::span<const std::uint8_t> frame);

}  // namespace capture
