#include "capture/udp_in_frame.h"

#include <algorithm>
#include <cstring>

namespace capture {
namespace {

constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherIpv6 = 0x86DD;
constexpr std::uint8_t kUdp = 17;

std::uint16_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

std::uint32_t Le32(std::span<const std::uint8_t> b) {
  return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) |
         static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint32_t Be32(std::span<const std::uint8_t> b) {
  return static_cast<std::uint32_t>(b[0]) << 24 |
         static_cast<std::uint32_t>(b[1] << 16 | b[2] << 8 | b[3]);
}

FrameReading Skip(FrameSkip why) { return FrameReading{std::nullopt, why}; }

// The UDP header and payload after an IP header.
FrameReading ReadUdp(std::span<const std::uint8_t> udp, std::size_t ipPayloadLength,
                     UdpInFrame datagram) {
  if (udp.size() < 8) return Skip(FrameSkip::kTruncated);
  datagram.source.port = Be16(udp, 0);
  datagram.destination.port = Be16(udp, 2);
  const std::uint16_t udpLength = Be16(udp, 4);
  // A UDP length of 0 is a jumbogram's (RFC 2675): the IP layer's length holds.
  const std::size_t whole = udpLength >= 8 ? udpLength : ipPayloadLength;
  if (whole < 8) return Skip(FrameSkip::kTruncated);
  datagram.length = static_cast<std::uint32_t>(whole - 8);
  const std::size_t captured = std::min(udp.size() - 8, static_cast<std::size_t>(datagram.length));
  // A datagram over 2048 bytes is one the endpoint drops as too long, and keeps only the first
  // bytes of: its row needs no more. One shorter cut off by the capture is no datagram to show.
  if (captured < datagram.length && datagram.length <= 2048) return Skip(FrameSkip::kTruncated);
  datagram.bytes = std::string_view(reinterpret_cast<const char*>(udp.data()) + 8, captured);
  return FrameReading{datagram, FrameSkip::kNotIp};
}

FrameReading ReadIpv4(std::span<const std::uint8_t> ip, UdpInFrame datagram) {
  if (ip.size() < 20) return Skip(FrameSkip::kTruncated);
  const std::size_t headerLength = static_cast<std::size_t>(ip[0] & 0x0F) * 4;
  if (headerLength < 20 || ip.size() < headerLength) return Skip(FrameSkip::kTruncated);
  if (ip[9] != kUdp) return Skip(FrameSkip::kNotUdp);
  const std::uint16_t fragment = Be16(ip, 6);
  if ((fragment & 0x3FFF) != 0) return Skip(FrameSkip::kFragment);  // MF set or an offset
  const std::size_t total = Be16(ip, 2);
  std::memcpy(datagram.source.bytes.data(), ip.data() + 12, 4);
  std::memcpy(datagram.destination.bytes.data(), ip.data() + 16, 4);
  // The frame may carry padding beyond the packet (short Ethernet frames): the IP length holds.
  std::span<const std::uint8_t> rest = ip.subspan(headerLength);
  if (total >= headerLength && total - headerLength < rest.size()) {
    rest = rest.first(total - headerLength);
  }
  return ReadUdp(rest, total >= headerLength ? total - headerLength : 0, datagram);
}

FrameReading ReadIpv6(std::span<const std::uint8_t> ip, UdpInFrame datagram) {
  if (ip.size() < 40) return Skip(FrameSkip::kTruncated);
  datagram.source.ipv6 = datagram.destination.ipv6 = true;
  std::memcpy(datagram.source.bytes.data(), ip.data() + 8, 16);
  std::memcpy(datagram.destination.bytes.data(), ip.data() + 24, 16);
  std::size_t payloadLength = Be16(ip, 4);
  std::uint8_t next = ip[6];
  std::size_t at = 40;
  // Hop-by-hop, routing and destination options come before UDP; a fragment header means a
  // fragment. A handful at most: a frame cannot loop us.
  for (int i = 0; i < 8 && (next == 0 || next == 43 || next == 60 || next == 44); ++i) {
    if (next == 44) return Skip(FrameSkip::kFragment);
    if (ip.size() < at + 8) return Skip(FrameSkip::kTruncated);
    const std::size_t length = (static_cast<std::size_t>(ip[at + 1]) + 1) * 8;
    next = ip[at];
    at += length;
    payloadLength = payloadLength >= length ? payloadLength - length : 0;
    if (ip.size() < at) return Skip(FrameSkip::kTruncated);
  }
  if (next != kUdp) return Skip(FrameSkip::kNotUdp);
  std::span<const std::uint8_t> rest = ip.subspan(at);
  if (payloadLength != 0 && payloadLength < rest.size()) rest = rest.first(payloadLength);
  return ReadUdp(rest, payloadLength, datagram);
}

FrameReading ReadIp(std::span<const std::uint8_t> ip, UdpInFrame datagram) {
  if (ip.empty()) return Skip(FrameSkip::kTruncated);
  switch (ip[0] >> 4) {
    case 4:
      return ReadIpv4(ip, datagram);
    case 6:
      return ReadIpv6(ip, datagram);
    default:
      return Skip(FrameSkip::kNotIp);
  }
}

FrameReading ReadByEtherType(std::uint16_t type, std::span<const std::uint8_t> ip,
                             UdpInFrame datagram) {
  if (type == kEtherIpv4 || type == kEtherIpv6) return ReadIp(ip, datagram);
  return Skip(FrameSkip::kNotIp);
}

bool LoopbackFamilyIsIp(std::uint32_t family) {
  // AF_INET everywhere; AF_INET6 as Linux, the BSDs and macOS number it.
  return family == 2 || family == 10 || family == 24 || family == 28 || family == 30;
}

}  // namespace

std::optional<FrameLink> KnownFrameLink(int dlt) {
  switch (dlt) {
    case 0:
    case 1:
    case 12:
    case 14:
    case 101:
    case 108:
    case 113:
    case 228:
    case 229:
    case 276:
      break;
    default:
      return std::nullopt;
  }
  if (dlt == 14 || dlt == 101) return FrameLink::kRaw;  // DLT_RAW on the BSDs; LINKTYPE_RAW
  return static_cast<FrameLink>(dlt);
}

FrameReading ReadUdpInFrame(FrameLink link, std::span<const std::uint8_t> frame) {
  UdpInFrame datagram;
  switch (link) {
    case FrameLink::kRaw:
    case FrameLink::kIpv4:
    case FrameLink::kIpv6:
      return ReadIp(frame, datagram);
    case FrameLink::kNull:
    case FrameLink::kLoop: {
      if (frame.size() < 4) return Skip(FrameSkip::kTruncated);
      const std::uint32_t family = link == FrameLink::kNull ? Le32(frame) : Be32(frame);
      // DLT_NULL is in the writer's byte order: either reading may be the one.
      if (!LoopbackFamilyIsIp(family) && !LoopbackFamilyIsIp(Be32(frame))) {
        return Skip(FrameSkip::kNotIp);
      }
      return ReadIp(frame.subspan(4), datagram);
    }
    case FrameLink::kEthernet: {
      std::size_t at = 12;
      for (int tags = 0;; ++tags) {
        if (frame.size() < at + 2) return Skip(FrameSkip::kTruncated);
        const std::uint16_t type = Be16(frame, at);
        if ((type == 0x8100 || type == 0x88A8 || type == 0x9100) && tags < 4) {
          at += 4;
          continue;
        }
        return ReadByEtherType(type, frame.subspan(at + 2), datagram);
      }
    }
    case FrameLink::kLinuxCooked: {
      if (frame.size() < 16) return Skip(FrameSkip::kTruncated);
      datagram.outgoing = Be16(frame, 0) == 4;  // PACKET_OUTGOING
      return ReadByEtherType(Be16(frame, 14), frame.subspan(16), datagram);
    }
    case FrameLink::kLinuxCooked2: {
      if (frame.size() < 20) return Skip(FrameSkip::kTruncated);
      datagram.outgoing = frame[10] == 4;
      return ReadByEtherType(Be16(frame, 0), frame.subspan(20), datagram);
    }
  }
  return Skip(FrameSkip::kNotIp);
}

}  // namespace capture
