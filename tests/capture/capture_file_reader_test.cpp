// Capture files read back as rows: the UDP datagram in a frame of each link type a capture of a
// UDP link comes in, the frames that hold none and why, and whole .pcap and .pcapng files the
// test writes byte by byte (so the reader is checked against the formats, not against itself).

#include "capture/capture_file_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/peer_statistics.h"

namespace capture {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the high byte first, the order of the network headers: 5000 (0x1388) goes in as 0x13,
// 0x88. Bits above the low sixteen are dropped.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// An IPv4 packet from 10.0.0.1:5000 to 10.0.0.2:6000 (or IPv6 from 2001:db8::1 to ::2), its UDP
// length that of the payload; fragment sets the more-fragments flag.
Bytes IpPacket(bool ipv6, const std::string& payload, std::uint8_t protocol = 17,
               bool fragment = false, std::size_t udpLength = 0) {
  Bytes udp;
  Put16(udp, 5000);
  Put16(udp, 6000);
  // The UDP length counts its own 8-byte header, so "hello" gives 13.
  Put16(udp, static_cast<unsigned>(udpLength != 0 ? udpLength : payload.size() + 8));
  // No checksum is computed, here or in the IPv4 header, so the tests that expect a datagram also
  // need a reader that does not insist on one.
  Put16(udp, 0);
  udp.insert(udp.end(), payload.begin(), payload.end());
  Bytes ip;
  if (!ipv6) {
    // Version 4 and a header of five 32-bit words: the 20 bytes added to the total length below.
    ip = {0x45, 0};
    Put16(ip, static_cast<unsigned>(20 + udp.size()));
    Put16(ip, 1);
    // 0x2000 is more-fragments at offset 0, 0x4000 is don't-fragment. The fragment is thus a first
    // one with a complete UDP header, and has to be refused for its flag alone.
    Put16(ip, fragment ? 0x2000 : 0x4000);
    ip.insert(ip.end(), {64, protocol, 0, 0, 10, 0, 0, 1, 10, 0, 0, 2});
  } else {
    ip = {0x60, 0, 0, 0};
    // The IPv6 payload length leaves out the fixed 40-byte header but counts the 8-byte fragment
    // header. Next-header 44 announces that extension, and the extension's own first byte, 17,
    // then names UDP.
    Put16(ip, static_cast<unsigned>(udp.size() + (fragment ? 8 : 0)));
    ip.push_back(fragment ? 44 : protocol);
    ip.push_back(64);
    const std::uint8_t source[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::uint8_t destination[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    ip.insert(ip.end(), source, source + 16);
    ip.insert(ip.end(), destination, destination + 16);
    // Offset 0 with the last bit set: the first fragment, with more to come.
    if (fragment) ip.insert(ip.end(), {17, 0, 0, 1, 0, 0, 0, 1});
  }
  ip.insert(ip.end(), udp.begin(), udp.end());
  return ip;
}

// Puts the link's header before the packet. `ipv6` has to agree with how `ip` was built, since the
// type field comes from the flag and not from the packet. Only the two cooked headers record
// `outgoing`; raw and IPv4 links get no header at all.
Bytes Framed(FrameLink link, const Bytes& ip, bool ipv6, bool outgoing = false) {
  Bytes frame;
  const unsigned type = ipv6 ? 0x86DD : 0x0800;
  switch (link) {
    case FrameLink::kEthernet:
      // Two 6-byte MAC addresses. The VLAN tag after them moves the real type from offset 12 to
      // 16, so a reader that looks only at offset 12 finds 0x8100.
      frame.assign(12, 0xAA);
      Put16(frame, 0x8100);  // a VLAN tag
      Put16(frame, 7);
      Put16(frame, type);
      break;
    case FrameLink::kLinuxCooked:
      // Packet type 4 means sent by the capturing host, 0 means addressed to it. The 12 bytes
      // skipped next put the protocol at offset 14 of a 16-byte header.
      Put16(frame, outgoing ? 4 : 0);
      frame.insert(frame.end(), 12, 0);
      Put16(frame, type);
      break;
    case FrameLink::kLinuxCooked2:
      // Version 2 has the protocol first and the packet type in a single byte at offset 10, in a
      // header of 20 bytes.
      Put16(frame, type);
      frame.insert(frame.end(), 8, 0);
      frame.push_back(outgoing ? 4 : 0);
      frame.insert(frame.end(), 9, 0);
      break;
    case FrameLink::kNull:  // host order, as the writer's machine had it
      frame = {static_cast<std::uint8_t>(ipv6 ? 10 : 2), 0, 0, 0};
      break;
    case FrameLink::kLoop:
      // The same kind of family number as above, but in network order; 24 is one of the BSD values
      // for IPv6, where Linux has 10.
      frame = {0, 0, 0, static_cast<std::uint8_t>(ipv6 ? 24 : 2)};
      break;
    default:
      break;
  }
  frame.insert(frame.end(), ip.begin(), ip.end());
  return frame;
}

struct LinkCase {
  const char* name;
  FrameLink link;
  bool ipv6;
  bool outgoing;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case, not
// the raw bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class FrameLinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(FrameLinkTest, FindsTheDatagramWithItsAddressesAndPorts) {
  const LinkCase& c = GetParam();
  const Bytes frame = Framed(c.link, IpPacket(c.ipv6, "hello"), c.ipv6, c.outgoing);
  const FrameReading reading = ReadUdpInFrame(c.link, frame);
  ASSERT_TRUE(reading.datagram);
  const UdpInFrame& d = *reading.datagram;
  EXPECT_EQ(d.bytes, "hello");
  EXPECT_EQ(d.length, 5u);
  EXPECT_EQ(d.source.port, 5000);
  EXPECT_EQ(d.destination.port, 6000);
  EXPECT_EQ(d.source.ipv6, c.ipv6);
  // The last byte of each address tells the two ends apart: index 3 for IPv4, 15 for IPv6.
  EXPECT_EQ(d.source.bytes[c.ipv6 ? 15 : 3], 1);
  EXPECT_EQ(d.destination.bytes[c.ipv6 ? 15 : 3], 2);
  EXPECT_EQ(d.outgoing, c.outgoing);
}

// RawIpv4 and Ipv4Link hold identical bytes and differ only in the link type passed to the reader.
// The names end up in the test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, FrameLinkTest,
                         testing::ValuesIn(std::vector<LinkCase>{
                             {"RawIpv4", FrameLink::kRaw, false, false},
                             {"RawIpv6", FrameLink::kRaw, true, false},
                             {"Ipv4Link", FrameLink::kIpv4, false, false},
                             {"EthernetWithVlanIpv4", FrameLink::kEthernet, false, false},
                             {"EthernetWithVlanIpv6", FrameLink::kEthernet, true, false},
                             {"LinuxCookedIn", FrameLink::kLinuxCooked, false, false},
                             {"LinuxCookedOut", FrameLink::kLinuxCooked, false, true},
                             {"LinuxCooked2Out", FrameLink::kLinuxCooked2, true, true},
                             {"BsdNullIpv4", FrameLink::kNull, false, false},
                             {"BsdLoopIpv6", FrameLink::kLoop, true, false},
                         }),
                         [](const testing::TestParamInfo<LinkCase>& row) {
                           return row.param.name;
                         });

struct SkipCase {
  const char* name;
  Bytes frame;
  FrameSkip why;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class FrameSkipTest : public testing::TestWithParam<SkipCase> {};

TEST_P(FrameSkipTest, AFrameWithoutADatagramSaysWhy) {
  // A raw link has nothing before the IP header, so the table's frames are bare packets.
  const FrameReading reading = ReadUdpInFrame(FrameLink::kRaw, GetParam().frame);
  EXPECT_FALSE(reading.datagram);
  EXPECT_EQ(reading.skipped, GetParam().why);
}

// Shortens a copy and leaves the lengths in its headers as they were, which is what makes it
// truncated. A size above the original would pad with zeros instead.
Bytes Cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Protocol 6 is TCP and 58 is ICMPv6. With 28 bytes of headers, a cut at 24 leaves half the UDP
// header, and one at 30 leaves two of the five payload bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameSkipTest,
    testing::ValuesIn(std::vector<SkipCase>{
        {"NotIp", {0x10, 0, 0, 0}, FrameSkip::kNotIp},
        {"Tcp", IpPacket(false, "x", 6), FrameSkip::kNotUdp},
        {"Ipv6Icmp", IpPacket(true, "x", 58), FrameSkip::kNotUdp},
        {"Ipv4Fragment", IpPacket(false, "x", 17, true), FrameSkip::kFragment},
        {"Ipv6Fragment", IpPacket(true, "x", 17, true), FrameSkip::kFragment},
        {"CutInItsHeader", Cut(IpPacket(false, "hello"), 24), FrameSkip::kTruncated},
        {"CutInItsPayload", Cut(IpPacket(false, "hello"), 30), FrameSkip::kTruncated},
    }),
    [](const testing::TestParamInfo<SkipCase>& row) { return row.param.name; });

TEST(FrameTooLongTest, ADatagramOverTheLargestReceivedKeepsItsFirstBytes) {
  // Captured whole or cut off by the capture: either way the endpoint would drop it.
  const std::string big(3000, 'B');
  const FrameReading whole = ReadUdpInFrame(FrameLink::kRaw, IpPacket(false, big));
  ASSERT_TRUE(whole.datagram);
  EXPECT_EQ(whole.datagram->length, 3000u);
  // The headers take 28 bytes, so 2048 of the 3000 payload bytes remain. Unlike the short cut in
  // the table above, this is still a datagram, and its length comes from the UDP header, not from
  // the bytes present.
  const FrameReading cut = ReadUdpInFrame(FrameLink::kRaw, Cut(IpPacket(false, big), 28 + 2048));
  ASSERT_TRUE(cut.datagram);
  EXPECT_EQ(cut.datagram->length, 3000u);
  EXPECT_EQ(cut.datagram->bytes.size(), 2048u);
}

// --- Whole files -------------------------------------------------------------------------------

class CaptureFileTest : public testing::Test {
 protected:
  // Runs after a failed ASSERT too, and removing a folder that was never created is no error.
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before a test opens the returned path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return path;
  }
  // The process id keeps test processes that run at the same time out of each other's folder.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pellow-capture-file-" + std::to_string(getpid()));
};

void Put32Le(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// For the fields of the capture files; the packets inside them stay in network order, written by
// Put16.
void Put16Le(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// libpcap's classic format, microseconds, little-endian.
Bytes PcapFile(std::uint32_t linkType, const std::vector<std::pair<std::uint32_t, Bytes>>& frames) {
  Bytes file;
  // Stored as d4 c3 b2 a1: from this number a reader learns both the byte order and that the
  // stamps are in microseconds.
  Put32Le(file, 0xa1b2c3d4);
  Put16Le(file, 2);
  Put16Le(file, 4);
  Put32Le(file, 0);
  Put32Le(file, 0);
  Put32Le(file, 65535);
  Put32Le(file, linkType);
  for (const auto& [micros, frame] : frames) {
    // Each frame falls in the same second; `micros` is only the fraction and has to stay below
    // 1,000,000.
    Put32Le(file, 1'800'000'000);
    Put32Le(file, micros);
    // Captured length, then original length: equal, so the capture itself cut nothing off.
    Put32Le(file, static_cast<std::uint32_t>(frame.size()));
    Put32Le(file, static_cast<std::uint32_t>(frame.size()));
    file.insert(file.end(), frame.begin(), frame.end());
  }
  return file;
}

// pcapng: a section header, one interface (nanosecond stamps by its if_tsresol option) and an
// enhanced packet block a frame.
Bytes PcapngFile(std::uint16_t linkType,
                 const std::vector<std::pair<std::uint64_t, Bytes>>& frames) {
  Bytes file;
  // The section header's type reads the same in either byte order; the magic number two fields on
  // settles which one applies.
  Put32Le(file, 0x0A0D0D0A);
  Put32Le(file, 28);
  Put32Le(file, 0x1A2B3C4D);
  Put16Le(file, 1);
  Put16Le(file, 0);
  for (int i = 0; i < 8; ++i) file.push_back(0xFF);  // section length unknown
  Put32Le(file, 28);
  Put32Le(file, 1);  // interface description
  // 20 bytes of fixed fields, 8 for the if_tsresol option with its padding, and 4 for the end of
  // the options. The same total is repeated at the block's end.
  Put32Le(file, 20 + 8 + 4);
  Put16Le(file, linkType);
  Put16Le(file, 0);
  Put32Le(file, 0);
  Put16Le(file, 9);  // if_tsresol: 10^-9
  Put16Le(file, 1);
  // The value is the single byte 9; the three zeros pad it to 32 bits and are not in the option's
  // length of 1.
  file.insert(file.end(), {9, 0, 0, 0});
  Put32Le(file, 0);  // opt_endofopt
  Put32Le(file, 20 + 8 + 4);
  for (const auto& [nanos, frame] : frames) {
    // Blocks are aligned to 4 bytes: a 47-byte frame takes 48, and its block 32 + 48 = 80. The
    // captured length below stays 47, so a reader can leave the padding out.
    const std::size_t padded = (frame.size() + 3) / 4 * 4;
    const auto length = static_cast<std::uint32_t>(32 + padded);
    Put32Le(file, 6);
    Put32Le(file, length);
    Put32Le(file, 0);
    // The stamp's high half comes first, although each half is little-endian in itself.
    Put32Le(file, static_cast<std::uint32_t>(nanos >> 32));
    Put32Le(file, static_cast<std::uint32_t>(nanos));
    Put32Le(file, static_cast<std::uint32_t>(frame.size()));
    Put32Le(file, static_cast<std::uint32_t>(frame.size()));
    file.insert(file.end(), frame.begin(), frame.end());
    file.insert(file.end(), padded - frame.size(), 0);
    Put32Le(file, length);
  }
  return file;
}

TEST_F(CaptureFileTest, APcapOfEthernetFramesBecomesRowsAndCountsWhatItSkips) {
  const std::string path = Write(
      "e.pcap", PcapFile(1, {{10, Framed(FrameLink::kEthernet, IpPacket(false, "one"), false)},
                             {20, Framed(FrameLink::kEthernet, IpPacket(false, "x", 6), false)},
                             {30, Framed(FrameLink::kEthernet, IpPacket(true, "two"), true)}}));
  DatagramLog log;
  PeerStatistics peers;
  // Set before the read, since a watcher hears of rows as they are logged.
  log.SetWatcher(&peers);
  const FileReadResult result = ReadCaptureFile(path, log);
  ASSERT_TRUE(result.ok) << result.fault;
  EXPECT_EQ(result.counts.frames, 3u);
  EXPECT_EQ(result.counts.datagrams, 2u);
  EXPECT_EQ(result.counts.SkippedText(), "1 frame skipped (not UDP 1)");
  ASSERT_EQ(log.Kept(), 2u);
  const LoggedDatagram first = log.Row(0);
  EXPECT_EQ(first.bytes, "one");
  EXPECT_EQ(first.peer->Text(), "10.0.0.1:5000");
  EXPECT_EQ(first.local->Text(), "10.0.0.2:6000");
  EXPECT_EQ(first.direction, Direction::kIn);
  // 1,800,000,000 seconds plus 10 microseconds, which are 10,000 nanoseconds.
  EXPECT_EQ(first.timeNs, 1'800'000'000'000'010'000);
  EXPECT_EQ(log.Row(1).peer->Text(), "[2001:db8::1]:5000");
  EXPECT_EQ(peers.Size(), 2u);
}

TEST_F(CaptureFileTest, APcapngWithNanosecondStampsAndSentFrames) {
  // The final digits, 789, would be lost if the stamp went through microseconds on its way to the
  // row.
  const std::uint64_t t = 1'800'000'000'123'456'789;
  const std::string big(3000, 'B');
  const std::string path = Write(
      "s.pcapng",
      PcapngFile(113, {{t, Framed(FrameLink::kLinuxCooked, IpPacket(false, "out"), false, true)},
                       {t + 1, Framed(FrameLink::kLinuxCooked, IpPacket(false, big), false)}}));
  DatagramLog log;
  const FileReadResult result = ReadCaptureFile(path, log);
  ASSERT_TRUE(result.ok) << result.fault;
  ASSERT_EQ(log.Kept(), 2u);
  const LoggedDatagram sent = log.Row(0);
  EXPECT_EQ(sent.timeNs, static_cast<std::int64_t>(t));
  EXPECT_EQ(sent.direction, Direction::kOut);
  EXPECT_EQ(sent.peer->Text(), "10.0.0.2:6000");  // the destination of a frame sent
  const LoggedDatagram tooLong = log.Row(1);
  EXPECT_EQ(tooLong.status, RowStatus::kTooLong);
  EXPECT_EQ(tooLong.length, 3000u);
  // The row keeps only the bytes an endpoint could have received, while its length still tells the
  // real 3000.
  EXPECT_EQ(tooLong.bytes.size(), kLargestReceived);
}

TEST_F(CaptureFileTest, WhatCannotBeReadSaysWhy) {
  DatagramLog log;
  std::string fault;
  EXPECT_FALSE(CaptureFileReader::Open((folder / "none.pcap").string(), fault));
  EXPECT_NE(fault.find("Cannot read "), std::string::npos);
  // Six bytes, fewer than the 24 of a pcap file header.
  const std::string text = Write("t.pcap", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  EXPECT_FALSE(ReadCaptureFile(text, log).ok);
  // A link type that holds no IP (USB) is refused whole.
  const std::string usb = Write("u.pcap", PcapFile(189, {{0, Bytes(40, 0)}}));
  const FileReadResult refused = ReadCaptureFile(usb, log);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.fault.find("link type"), std::string::npos) << refused.fault;
  // Cut off inside a frame: the frames before it are rows, and the reason is told.
  Bytes cut = PcapFile(101, {{0, IpPacket(false, "whole")}, {1, IpPacket(false, "cut")}});
  // The last frame is 31 bytes, 28 of headers and "cut"; 27 are left while its record still
  // announces 31.
  cut.resize(cut.size() - 4);
  const FileReadResult partly = ReadCaptureFile(Write("c.pcap", cut), log);
  EXPECT_FALSE(partly.ok);
  EXPECT_FALSE(partly.fault.empty());
  // The end sequence is one past the newest row. That row being "whole" shows that the cut frame
  // added none, and that rows logged before the fault stay although the result is not ok.
  EXPECT_EQ(log.Row(log.EndSequence() - 1).bytes, "whole");
}

}  // namespace
}  // namespace capture
