#include "capture/packet_synthesis.h"

#include <algorithm>
#include <array>

#include "capture/address_conversion.h"

namespace capture {
namespace {

constexpr std::uint8_t kProtocolUdp = 17;
constexpr std::uint8_t kHopLimit = 64;
constexpr std::uint32_t kIpv4HeaderBytes = 20;
constexpr std::uint32_t kIpv6HeaderBytes = 40;
constexpr std::uint32_t kUdpHeaderBytes = 8;
constexpr std::uint32_t kLargestField = 0xFFFF;

using Address16 = std::array<std::uint8_t, 16>;

void Put16(std::string& packet, std::uint32_t value) {
  packet += static_cast<char>(value >> 8 & 0xFF);
  packet += static_cast<char>(value & 0xFF);
}

void PutBytes(std::string& packet, const std::uint8_t* bytes, std::size_t count) {
  packet.append(reinterpret_cast<const char*>(bytes), count);
}

// The ones' complement sum of 16-bit words that both checksums are made of.
class Checksum {
 public:
  // Words start at from, and an odd last byte counts as the high half of a word padded with 0: a
  // lone 0xAB adds 0xAB00. The casts keep bytes above 0x7F from being sign-extended.
  void Add(const std::string& bytes, std::size_t from = 0) {
    for (std::size_t i = from; i < bytes.size(); i += 2) {
      const std::uint32_t high = static_cast<std::uint8_t>(bytes[i]);
      const std::uint32_t low = i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : 0;
      sum_ += high << 8 | low;
    }
  }
  // Reads bytes in pairs with no end check, so count must be even; the callers pass 4 or 16.
  void Add(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 2) sum_ += std::uint32_t{bytes[i]} << 8 | bytes[i + 1];
  }
  void Add(std::uint32_t word) { sum_ += word; }
  // Carries above 16 bits are added back in until none is left, then the bits are inverted: a sum
  // of 0x1FFFE folds to 0xFFFF and gives 0.
  std::uint16_t Value() const {
    std::uint64_t folded = sum_;
    while (folded >> 16) folded = (folded & 0xFFFF) + (folded >> 16);
    return static_cast<std::uint16_t>(~folded & 0xFFFF);
  }

 private:
  std::uint64_t sum_ = 0;
};

// An IPv4 address as ::ffff:a.b.c.d, for a packet between an IPv4 and an IPv6 end.
Address16 AsIpv6(const RawAddress& address) {
  if (address.ipv6) return address.bytes;
  Address16 mapped{};
  mapped[10] = mapped[11] = 0xFF;
  std::copy_n(address.bytes.begin(), 4, mapped.begin() + 12);
  return mapped;
}

void PutUdp(std::string& packet, const RawAddress& source, const RawAddress& target,
            std::uint32_t udpLength, std::string_view payload, Checksum pseudoHeader,
            bool complete) {
  const std::size_t start = packet.size();
  Put16(packet, source.port);
  Put16(packet, target.port);
  Put16(packet, std::min(udpLength, kLargestField));
  Put16(packet, 0);
  packet.append(payload);
  if (!complete) {
    // A datagram cut short has no checksum to give. IPv4 says so with 0; IPv6 forbids 0, so the
    // field holds 0xFFFF, and the record's original length shows the datagram was cut.
    if (source.ipv6 || target.ipv6) packet[start + 6] = packet[start + 7] = static_cast<char>(0xFF);
    return;
  }
  Checksum checksum = pseudoHeader;
  checksum.Add(packet, start);
  std::uint16_t value = checksum.Value();
  // 0 means "no checksum" in UDP, so a sum that comes to 0 is sent as its other form.
  if (value == 0) value = 0xFFFF;
  packet[start + 6] = static_cast<char>(value >> 8);
  packet[start + 7] = static_cast<char>(value & 0xFF);
}

}  // namespace

SynthesizedPacket SynthesizePacket(const LoggedDatagram& row) {
  const bool in = row.direction == Direction::kIn;
  const RawAddress source = ToRaw(in ? *row.peer : *row.local);
  const RawAddress target = ToRaw(in ? *row.local : *row.peer);
  // One IPv6 end is enough: the other is then written in mapped form, as a packet has a single
  // address size.
  const bool ipv6 = source.ipv6 || target.ipv6;
  const std::uint32_t udpLength = kUdpHeaderBytes + row.length;
  // A payload of 65,528 bytes gives a udpLength of 65,536, which the 16-bit field cannot hold, so
  // that row gets no checksum even with its bytes all kept.
  const bool complete = row.bytes.size() == row.length && udpLength <= kLargestField;

  SynthesizedPacket packet;
  Checksum pseudoHeader;
  if (ipv6) {
    const Address16 from = AsIpv6(source);
    const Address16 to = AsIpv6(target);
    Put16(packet.bytes, 0x6000);  // version 6, no traffic class, no flow label
    Put16(packet.bytes, 0);
    Put16(packet.bytes, std::min(udpLength, kLargestField));
    packet.bytes += static_cast<char>(kProtocolUdp);
    packet.bytes += static_cast<char>(kHopLimit);
    PutBytes(packet.bytes, from.data(), from.size());
    PutBytes(packet.bytes, to.data(), to.size());
    pseudoHeader.Add(from.data(), from.size());
    pseudoHeader.Add(to.data(), to.size());
    // The length is a 32-bit field in the IPv6 pseudo header, so it is added as two 16-bit words.
    pseudoHeader.Add(udpLength >> 16);
    pseudoHeader.Add(udpLength & 0xFFFF);
    pseudoHeader.Add(kProtocolUdp);
    packet.wireLength = kIpv6HeaderBytes + udpLength;
  } else {
    const std::uint32_t totalLength = kIpv4HeaderBytes + udpLength;
    Put16(packet.bytes, 0x4500);  // version 4, five words of header, no type of service
    Put16(packet.bytes, std::min(totalLength, kLargestField));
    Put16(packet.bytes, 0);       // identification
    Put16(packet.bytes, 0x4000);  // don't fragment, as Linux sends datagrams that fit
    packet.bytes += static_cast<char>(kHopLimit);
    packet.bytes += static_cast<char>(kProtocolUdp);
    Put16(packet.bytes, 0);  // header checksum, below
    PutBytes(packet.bytes, source.bytes.data(), 4);
    PutBytes(packet.bytes, target.bytes.data(), 4);
    Checksum header;
    // packet.bytes holds just the 20 header bytes here, with the checksum field at offset 10 still
    // 0; appending the UDP part earlier would spoil the sum.
    header.Add(packet.bytes);
    const std::uint16_t value = header.Value();
    packet.bytes[10] = static_cast<char>(value >> 8);
    packet.bytes[11] = static_cast<char>(value & 0xFF);
    pseudoHeader.Add(source.bytes.data(), 4);
    pseudoHeader.Add(target.bytes.data(), 4);
    pseudoHeader.Add(kProtocolUdp);
    pseudoHeader.Add(udpLength);
    packet.wireLength = totalLength;
  }
  PutUdp(packet.bytes, source, target, udpLength, row.bytes, pseudoHeader, complete);
  return packet;
}

}  // namespace capture
