/*
 * Finds the UDP payload in a captured frame by walking from the link header through IP to UDP.
 * ReadUdpFrame picks the first reader by link type; each reader passes the whole frame on with the
 * offset where the next header starts, and the first that cannot go on returns a Skip with its
 * reason. Room is checked before a header is read, since Be16 does no checking. The payload
 * returned is a view into the caller's bytes, so it lasts no longer than they do.
 */
#include "capturefile/udp_frame.h"

namespace capturefile {

namespace {

// libpcap's DLT values (pcap/dlt.h) for the link types read here; DLT_RAW is 12 on Linux, and
// files written elsewhere may carry 14 or the LINKTYPE values 101, 228 and 229 as they stand.
constexpr int kNull = 0;
constexpr int kEthernet = 1;
constexpr int kRaw12 = 12;
constexpr int kRaw14 = 14;
constexpr int kRaw101 = 101;
constexpr int kLoop = 108;
constexpr int kCookedV1 = 113;
constexpr int kIpv4 = 228;
constexpr int kIpv6 = 229;
constexpr int kCookedV2 = 276;

constexpr std::uint16_t kTypeIpv4 = 0x0800;
constexpr std::uint16_t kTypeIpv6 = 0x86DD;
constexpr std::uint16_t kTypeVlan = 0x8100;
constexpr std::uint16_t kTypeQinQ = 0x88A8;
constexpr std::uint16_t kTypeVlanOld = 0x9100;
constexpr int kUdp = 17;

// Network byte order: 0x86 then 0xDD gives 0x86DD. Both bytes must lie inside the span.
std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

FrameReading Skip(SkipReason reason) { return {std::nullopt, reason}; }

// The UDP header and payload at udp, with ipPayloadLength bytes said to follow the IP header.
FrameReading ReadUdp(std::span<const std::uint8_t> bytes, std::size_t udp,
                     std::size_t ipPayloadLength, bool ipv6, bool frameCut) {
  if (udp + 8 > bytes.size()) return Skip(SkipReason::kTruncated);
  const std::size_t udpLength = Be16(bytes, udp + 4);
  // IPv6 jumbograms and a zero length: the IP layer's length stands.
  const std::size_t length = udpLength >= 8 ? udpLength : ipPayloadLength;
  // A UDP length below the IP payload is accepted and the rest ignored: with 20 bytes of IP
  // payload and a UDP length of 12, the payload is 4 bytes. One above it cannot be right for a
  // whole datagram.
  if (length < 8 || length > ipPayloadLength) return Skip(SkipReason::kTruncated);
  // Measured against the datagram's end, not the frame's: a frame cut off after that point still
  // gives its datagram.
  if (udp + length > bytes.size()) return Skip(SkipReason::kTruncated);
  (void)frameCut;
  UdpFrame frame;
  frame.sourcePort = Be16(bytes, udp);
  frame.destinationPort = Be16(bytes, udp + 2);
  frame.ipv6 = ipv6;
  frame.payload =
      std::string_view(reinterpret_cast<const char*>(bytes.data() + udp + 8), length - 8);
  // The reason is only a filler when a frame is set.
  return {frame, SkipReason::kNotIp};
}

FrameReading ReadIpv4(std::span<const std::uint8_t> bytes, std::size_t at, bool frameCut) {
  if (at + 20 > bytes.size()) return Skip(SkipReason::kTruncated);
  // Checked here as well as in ReadIp, because the ethertype, loopback and single-version link
  // types come here directly.
  if ((bytes[at] >> 4) != 4) return Skip(SkipReason::kNotIp);
  // The low four bits count 4-byte words: 0x45 gives 20 bytes, 0x46 gives 24 with one word of
  // options.
  const std::size_t headerLength = (bytes[at] & 0x0F) * 4u;
  const std::size_t totalLength = Be16(bytes, at + 2);
  if (headerLength < 20 || totalLength < headerLength) return Skip(SkipReason::kTruncated);
  const std::uint16_t fragment = Be16(bytes, at + 6);
  // The mask leaves out the don't-fragment bit: 0x4000 passes, while 0x2000 and 0x0003 are
  // fragments. Tested before the protocol, so a fragment of another protocol counts as a fragment
  // too.
  if ((fragment & 0x3FFF) != 0) return Skip(SkipReason::kFragment);  // more fragments, or an offset
  if (bytes[at + 9] != kUdp) return Skip(SkipReason::kNotUdp);
  // The length comes from the IP header, so padding after a short packet in an Ethernet frame is
  // not taken for data.
  return ReadUdp(bytes, at + headerLength, totalLength - headerLength, false, frameCut);
}

FrameReading ReadIpv6(std::span<const std::uint8_t> bytes, std::size_t at, bool frameCut) {
  if (at + 40 > bytes.size()) return Skip(SkipReason::kTruncated);
  if ((bytes[at] >> 4) != 6) return Skip(SkipReason::kNotIp);
  // The IPv6 length leaves out the fixed 40-byte header. From here on left shrinks by as much as
  // header grows, so ReadUdp is told only what remains for UDP.
  std::size_t left = Be16(bytes, at + 4);
  int next = bytes[at + 6];
  std::size_t header = at + 40;
  // The extension headers before the transport: hop-by-hop, routing, destination options, and a
  // fragment header, which only an atomic fragment (offset 0, no more) passes.
  for (int hops = 0; hops < 16; ++hops) {
    if (next == kUdp) return ReadUdp(bytes, header, left, true, frameCut);
    if (next == 44) {
      if (header + 8 > bytes.size() || left < 8) return Skip(SkipReason::kTruncated);
      // The mask takes the 13-bit offset and the more-fragments bit and ignores the two reserved
      // bits between: 0x0006 passes, 0x0001 and 0x0008 do not.
      if ((Be16(bytes, header + 2) & 0xFFF9) != 0) return Skip(SkipReason::kFragment);
      next = bytes[header];
      header += 8;
      left -= 8;
      continue;
    }
    if (next == 0 || next == 43 || next == 60) {
      if (header + 8 > bytes.size()) return Skip(SkipReason::kTruncated);
      // The length byte counts 8-byte units beyond the first: 0 gives 8 bytes, 2 gives 24.
      const std::size_t length = (bytes[header + 1] + 1u) * 8u;
      // Keeps the unsigned subtraction below from wrapping. That header stays inside the captured
      // bytes is checked by whatever reads there next.
      if (length > left) return Skip(SkipReason::kTruncated);
      // Must be read before header moves on: the type of the following header stands in the first
      // byte of this one.
      next = bytes[header];
      header += length;
      left -= length;
      continue;
    }
    return Skip(SkipReason::kNotUdp);
  }
  // Sixteen extension headers use up the loop, so a UDP header behind the sixteenth is not
  // reached.
  return Skip(SkipReason::kNotUdp);
}

FrameReading ReadIp(std::span<const std::uint8_t> bytes, std::size_t at, bool frameCut) {
  if (at >= bytes.size()) return Skip(SkipReason::kTruncated);
  const int version = bytes[at] >> 4;
  if (version == 4) return ReadIpv4(bytes, at, frameCut);
  if (version == 6) return ReadIpv6(bytes, at, frameCut);
  return Skip(SkipReason::kNotIp);
}

// The ethertype at type, past any VLAN tags.
FrameReading ReadEthertype(std::span<const std::uint8_t> bytes, std::size_t type, bool frameCut) {
  for (int tags = 0; tags < 8; ++tags) {
    if (type + 2 > bytes.size()) return Skip(SkipReason::kTruncated);
    const std::uint16_t ethertype = Be16(bytes, type);
    if (ethertype == kTypeVlan || ethertype == kTypeQinQ || ethertype == kTypeVlanOld) {
      // A tag takes four bytes, its own type and the tag control, and the next ethertype follows.
      // With one tag on Ethernet, type goes from 12 to 16 and IP starts at 18.
      type += 4;
      continue;
    }
    if (ethertype == kTypeIpv4) return ReadIpv4(bytes, type + 2, frameCut);
    if (ethertype == kTypeIpv6) return ReadIpv6(bytes, type + 2, frameCut);
    return Skip(SkipReason::kNotIp);
  }
  // Reached after eight tags in a row.
  return Skip(SkipReason::kNotIp);
}

// The address family of a loopback header: 2 for IPv4; 24, 28 or 30 for IPv6 as the BSDs number
// it (and Linux's 10).
FrameReading ReadLoopback(std::span<const std::uint8_t> bytes, bool networkOrder, bool frameCut) {
  if (bytes.size() < 4) return Skip(SkipReason::kTruncated);
  std::uint32_t family = 0;
  if (networkOrder) {
    family = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
             (std::uint32_t{bytes[2]} << 8) | bytes[3];
  } else {
    // Host order of the machine that wrote it: the one of the two readings that is small.
    const std::uint32_t little = (std::uint32_t{bytes[3]} << 24) | (std::uint32_t{bytes[2]} << 16) |
                                 (std::uint32_t{bytes[1]} << 8) | bytes[0];
    const std::uint32_t big = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                              (std::uint32_t{bytes[2]} << 8) | bytes[3];
    // IPv4 written as 02 00 00 00 reads 2 as little-endian and is taken; written as 00 00 00 02 it
    // reads 0x02000000, so the big-endian reading, 2, is used.
    family = little < 256 ? little : big;
  }
  if (family == 2) return ReadIpv4(bytes, 4, frameCut);
  if (family == 10 || family == 24 || family == 28 || family == 30)
    return ReadIpv6(bytes, 4, frameCut);
  return Skip(SkipReason::kNotIp);
}

}  // namespace

const char* SkipReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::kNotIp:
      return "not IP";
    case SkipReason::kNotUdp:
      return "not UDP";
    case SkipReason::kFragment:
      return "fragment";
    case SkipReason::kTruncated:
      return "truncated";
  }
  return "";
}

// Must list the same types as the switch in ReadUdpFrame: CaptureFile::Open relies on it, and a
// type added only here would open but have each of its frames skipped as not IP.
bool KnownLinkType(int linkType) {
  switch (linkType) {
    case kNull:
    case kEthernet:
    case kRaw12:
    case kRaw14:
    case kRaw101:
    case kLoop:
    case kCookedV1:
    case kIpv4:
    case kIpv6:
    case kCookedV2:
      return true;
    default:
      return false;
  }
}

std::string LinkTypeText(int linkType) {
  switch (linkType) {
    case kNull:
      return "loopback";
    case kEthernet:
      return "Ethernet";
    case kRaw12:
    case kRaw14:
    case kRaw101:
      return "raw IP";
    case kLoop:
      return "loopback (network order)";
    case kCookedV1:
      return "Linux cooked v1";
    case kCookedV2:
      return "Linux cooked v2";
    case kIpv4:
      return "raw IPv4";
    case kIpv6:
      return "raw IPv6";
    default:
      // An unlisted type is shown by its number: 105 gives "link type 105".
      return "link type " + std::to_string(linkType);
  }
}

FrameReading ReadUdpFrame(int linkType, std::span<const std::uint8_t> bytes,
                          std::uint32_t originalLength) {
  const bool frameCut = bytes.size() < originalLength;
  switch (linkType) {
    case kEthernet:
      // Two 6-byte addresses, then the ethertype at 12.
      if (bytes.size() < 14) return Skip(SkipReason::kTruncated);
      return ReadEthertype(bytes, 12, frameCut);
    case kCookedV1:
      // The ethertype is the last two of the 16 header bytes, so an untagged packet starts at 16.
      if (bytes.size() < 16) return Skip(SkipReason::kTruncated);
      return ReadEthertype(bytes, 14, frameCut);
    case kCookedV2: {
      if (bytes.size() < 20) return Skip(SkipReason::kTruncated);
      // The protocol comes first in v2, the network layer after the 20 bytes.
      const std::uint16_t protocol = Be16(bytes, 0);
      if (protocol == kTypeIpv4) return ReadIpv4(bytes, 20, frameCut);
      if (protocol == kTypeIpv6) return ReadIpv6(bytes, 20, frameCut);
      // The tag's type is already in the protocol field, so bytes 20 and 21 are the tag control,
      // the next ethertype is at 22 and IP starts at 24.
      if (protocol == kTypeVlan || protocol == kTypeQinQ) return ReadEthertype(bytes, 22, frameCut);
      return Skip(SkipReason::kNotIp);
    }
    case kRaw12:
    case kRaw14:
    case kRaw101:
      return ReadIp(bytes, 0, frameCut);
    case kIpv4:
      return ReadIpv4(bytes, 0, frameCut);
    case kIpv6:
      return ReadIpv6(bytes, 0, frameCut);
    case kNull:
      return ReadLoopback(bytes, false, frameCut);
    case kLoop:
      return ReadLoopback(bytes, true, frameCut);
    default:
      return Skip(SkipReason::kNotIp);
  }
}

}  // namespace capturefile
