// Saving the log: a capture file read back by libpcap's reader and by tshark with the right
// addresses, ports, lengths, checksums, payloads and times; CSV byte for byte; saves that fail.

#include "capture/log_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "capture/endpoint_details.h"
#include "capture/endpoint_socket.h"
#include "capture/log_fixture.h"
#include "capture/packet_synthesis.h"
#include "capture/pcap_file.h"
#include "capture/row_text.h"
#include "support/loopback_peer.h"
#include "support/temp_folder.h"

namespace capture {
namespace {

using testing_sockets::EndpointSocket;
using testing_support::LoopbackAddress;
using testing_support::LoopbackPeer;
using testing_support::PollUntil;
using testing_support::TempFolder;

// Saves logs with SavePcap and SaveCsv and checks the files through independent readers or against
// exact bytes. The traffic fixture sends datagrams over loopback, drains them into a log with a
// CaptureReader and then appends two sends by hand, one good and one failed. The packet tests walk
// the headers by offset, with Word reading two bytes in network order and OnesSum verifying
// checksums. The CSV tests fix the time zone first, as the file holds local times. The failure
// cases compare folder, file and log before and after a save that cannot work.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) << 8 |
                                    static_cast<std::uint8_t>(bytes[at + 1]));
}

// The ones' complement sum a receiver checks: 0xFFFF over a header (or pseudo-header and
// datagram) whose checksum is right.
std::uint32_t OnesSum(const std::string& bytes, std::uint32_t sum = 0) {
  // An odd last byte counts as the high half of a word padded with zero: "six" adds 0x7369 and
  // then 0x7800.
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    sum += i + 1 < bytes.size() ? Word(bytes, i) : Word(bytes + '\0', i);
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // The carries are folded back in, so 0x1FFFE becomes 0xFFFF. The result can start the sum of a
  // following piece, provided the piece before it had an even length.
  return sum;
}

// The address already lies in memory in network order, so its four bytes are copied as they are;
// shifting them out would reverse them on a little-endian machine.
std::string Ipv4Bytes(std::uint32_t networkAddress) {
  return std::string(reinterpret_cast<const char*>(&networkAddress), 4);
}

using testing_pcap::PcapPacket;
using testing_pcap::ReadPcapFile;

// A log made of real traffic: what a peer sent to an endpoint socket bound to 0.0.0.0, read by
// capture all, and rows of the endpoint's own sends as the program adds them.
class SavedTrafficTest : public testing::Test {
 protected:
  EndpointSocket endpoint;
  LoopbackPeer peer;
  DatagramLog log;
  TempFolder folder;
  // The sizes sit at the edges: nothing, four bytes that begin with a NUL (hence the explicit
  // length), 2048 that just fill the endpoint's read buffer, and 2049, one too many for it.
  std::vector<std::string> received = {"", std::string("\0\x01\xfe\xff", 4), std::string(2048, 'w'),
                                       std::string(2049, 'd')};
  std::string reply = "reply \xe9";

  void SetUp() override {
    ASSERT_TRUE(folder.Created());
    int error = 0;
    auto reader = CaptureReader::Start(endpoint.sockets, endpoint.socket, CaptureOptions{}, error);
    ASSERT_NE(reader, nullptr);
    reader->SetRunning(true);
    for (const std::string& bytes : received) ASSERT_TRUE(peer.SendTo(endpoint.port, bytes));
    // One Drain may bring only some of the datagrams, so it is repeated until all four rows are in
    // the log. The appended sends below rely on this to come after them.
    ASSERT_TRUE(PollUntil([&] {
      (void)reader->Drain(log);
      return log.Kept() == received.size();
    }));
    NewDatagram sent;
    sent.timeNs = WallClockNow();
    sent.direction = Direction::kOut;
    sent.length = static_cast<std::uint32_t>(reply.size());
    sent.peer = PeerOfTest();
    sent.local = LocalAddressToward(endpoint.sockets, endpoint.socket, sent.peer);
    sent.bytes = reply;
    log.Append(sent);
    // Reuses the row just appended, so the two differ only in status and code. The failed one has
    // to be last: the tests pair packet i with row i, and a row missing from the file further up
    // would shift the pairs after it.
    sent.status = RowStatus::kFailed;
    sent.code = 10013;
    log.Append(sent);
  }

  udp::NetAddress PeerOfTest() const {
    return udp::NetAddress::Ipv4(LoopbackAddress(), peer.Port());
  }
};

TEST_F(SavedTrafficTest, PcapReadBackByLibpcapHoldsThePacketsAsTheyWere) {
  const std::string path = folder.Path("traffic.pcap");
  const WriteResult result = SavePcap(path, log);
  ASSERT_TRUE(result.Ok()) << result.Text();
  // Link type RAW in the file header: 101, little-endian at byte 20.
  const std::string file = TempFolder::ReadBytes(path);
  // The pcap file header is 24 bytes long. Stopping here also keeps substr from throwing on a file
  // shorter than its offset.
  ASSERT_GE(file.size(), 24u);
  EXPECT_EQ(file.substr(20, 4), std::string("\x65\0\0\0", 4));

  const testing_pcap::PcapFile read = ReadPcapFile(path);
  ASSERT_EQ(read.error, "");
  EXPECT_TRUE(read.rawLink);
  const std::vector<PcapPacket>& packets = read.packets;
  ASSERT_EQ(packets.size(), received.size() + 1);  // the failed send never was on the wire
  for (std::size_t i = 0; i < packets.size(); ++i) {
    SCOPED_TRACE(i);
    // Holds because the one row without a packet is the last: six rows, five packets.
    const LoggedDatagram row = log.Row(log.FirstSequence() + i);
    const PcapPacket& packet = packets[i];
    const bool in = row.direction == Direction::kIn;
    // The file keeps microseconds, so the last three digits of the nanoseconds are cut off, not
    // rounded.
    EXPECT_EQ(packet.seconds * 1'000'000 + packet.microseconds, row.timeNs / 1000);
    // 28 is 20 bytes of IPv4 header and 8 of UDP. The wire length counts the real datagram, while
    // the bytes held are those the log kept: a length of 3000 with 2048 kept would give 3028 and
    // 2076.
    EXPECT_EQ(packet.wireLength, 28 + row.length);
    ASSERT_EQ(packet.bytes.size(), 28 + row.bytes.size());
    const std::string& ip = packet.bytes;
    // Version 4 in the high half, and a header of five 32-bit words, 20 bytes, in the low half.
    EXPECT_EQ(static_cast<std::uint8_t>(ip[0]), 0x45);
    EXPECT_EQ(Word(ip, 2), 28 + row.length);
    EXPECT_EQ(static_cast<std::uint8_t>(ip[9]), 17);
    // The sum takes in the checksum field itself, so a right header comes to 0xFFFF without
    // computing the checksum apart.
    EXPECT_EQ(OnesSum(ip.substr(0, 20)), 0xFFFFu);
    const std::string loopback = Ipv4Bytes(LoopbackAddress());
    EXPECT_EQ(ip.substr(12, 4), loopback);
    EXPECT_EQ(ip.substr(16, 4), loopback);
    // Both addresses are loopback, so only the ports show whether source and destination were
    // swapped for the row's direction.
    EXPECT_EQ(Word(ip, 20), in ? peer.Port() : endpoint.port);
    EXPECT_EQ(Word(ip, 22), in ? endpoint.port : peer.Port());
    EXPECT_EQ(Word(ip, 24), 8 + row.length);
    EXPECT_EQ(ip.substr(28), row.bytes);
    if (row.bytes.size() == row.length) {
      // The pseudo-header (addresses, protocol, UDP length) and the datagram sum up right.
      const std::string pseudo = ip.substr(12, 8) + std::string("\0\x11", 2) + ip.substr(24, 2);
      // The pseudo-header is 12 bytes: 8 of addresses, a zero with protocol 17, and the UDP
      // length. That is an even number, so its sum can be carried into the datagram's.
      EXPECT_EQ(OnesSum(ip.substr(20), OnesSum(pseudo)), 0xFFFFu);
    } else {
      EXPECT_EQ(Word(ip, 26), 0u);  // no checksum over bytes that are not there
    }
  }
}

struct CutCase {
  const char* name;
  bool ipv6;
  std::uint32_t length;    // the real length
  std::uint16_t checksum;  // what the UDP checksum field holds; 1 for "a real sum"
};

class CutChecksum : public testing::TestWithParam<CutCase> {};

// A datagram kept whole has its real checksum; one cut at 2048 bytes has none to give: 0 for
// IPv4, and 0xFFFF for IPv6, which forbids 0.
TEST_P(CutChecksum, ACutDatagramsChecksumIsOneTheFamilyAllows) {
  const CutCase& c = GetParam();
  DatagramLog log;
  // Caps the bytes as a capture would: 100 are kept whole, while of 3000 only kLargestReceived
  // remain.
  const std::string bytes(std::min<std::uint32_t>(c.length, kLargestReceived), 'c');
  NewDatagram row = testing_rows::Incoming(1, bytes);
  // Incoming set the length from the capped bytes; the real one must replace it, or the row would
  // look whole.
  row.length = c.length;
  // The IPv4 cases keep the addresses the fixture gave.
  if (c.ipv6) {
    winsock::Ipv6Bytes peer{0x20, 0x01, 0x0d, 0xb8};
    peer[15] = 1;
    winsock::Ipv6Bytes local = peer;
    local[15] = 2;
    row.peer = udp::NetAddress::Ipv6(peer, 5000);
    row.local = udp::NetAddress::Ipv6(local, 12345);
  }
  const SynthesizedPacket packet = SynthesizePacket(log.Row(log.Append(row)));
  // The IP header's size, 40 or 20 bytes, is where the UDP header begins. The checksum is 6 bytes
  // into that, so at 46 or 26.
  const std::size_t udp = c.ipv6 ? 40 : 20;
  const std::uint32_t field = Word(packet.bytes, udp + 6);
  // The exact sum is not worked out here; it only has to differ from both values that stand for a
  // cut datagram.
  if (c.checksum == 1) {
    EXPECT_NE(field, 0u);
    EXPECT_NE(field, 0xFFFFu);
  } else {
    EXPECT_EQ(field, c.checksum);
  }
  // The wire length follows the real datagram even when cut: 20 + 8 + 3000 = 3028 for IPv4.
  EXPECT_EQ(packet.wireLength, udp + 8 + c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutChecksum,
    testing::Values(CutCase{"ipv4_whole", false, 100, 1}, CutCase{"ipv4_cut", false, 3000, 0},
                    CutCase{"ipv6_whole", true, 100, 1}, CutCase{"ipv6_cut", true, 3000, 0xFFFF}),
    [](const testing::TestParamInfo<CutCase>& row) { return std::string(row.param.name); });

// One line per packet as tshark prints its fields, or nothing when tshark is not there.
std::optional<std::vector<std::string>> TsharkFields(const std::string& path) {
  // The path stands between single quotes for the shell, so it may hold spaces but no single
  // quote. Checksum verification is switched on explicitly, since the status field is compared
  // later and tshark does not check UDP sums by default.
  const std::string command =
      "tshark -r '" + path +
      "' -o udp.check_checksum:TRUE -T fields -E separator=, -e frame.time_epoch -e ip.src"
      " -e ip.dst -e udp.srcport -e udp.dstport -e udp.length -e udp.checksum.status"
      " -e udp.payload 2>/dev/null";
  // Asked first, so that a missing tshark gives nothing and a skipped test, while a tshark that
  // fails gives too few lines and a failed one.
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) return std::nullopt;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  pclose(pipe);
  std::vector<std::string> lines;
  std::istringstream stream(output);
  // getline gives no empty line after the last newline, so the number of lines is the number of
  // packets.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST_F(SavedTrafficTest, PcapReadBackByTsharkIsUdpBetweenTheRightEnds) {
  const std::string path = folder.Path("traffic.pcap");
  ASSERT_TRUE(SavePcap(path, log).Ok());
  const auto lines = TsharkFields(path);
  if (!lines) GTEST_SKIP() << "tshark is not installed (scripts/install-deps.sh installs it)";
  ASSERT_EQ(lines->size(), received.size() + 1);
  for (std::size_t i = 0; i < lines->size(); ++i) {
    SCOPED_TRACE((*lines)[i]);
    const LoggedDatagram row = log.Row(log.FirstSequence() + i);
    const bool in = row.direction == Direction::kIn;
    const std::int64_t micro = row.timeNs / 1000;
    char time[32];
    // tshark prints nine decimals but the file holds six, hence the fixed 000. The padding to six
    // digits matters: 1700000000000001 microseconds must read 1700000000.000001000.
    std::snprintf(time, sizeof time, "%lld.%06lld000", static_cast<long long>(micro / 1'000'000),
                  static_cast<long long>(micro % 1'000'000));
    const std::string from = std::to_string(in ? peer.Port() : endpoint.port);
    const std::string to = std::to_string(in ? endpoint.port : peer.Port());
    const bool whole = row.bytes.size() == row.length;
    // Checksum status 1 is "good"; 3 "not present", for the 0 of a datagram not kept whole.
    const std::string expected = std::string(time) + ",127.0.0.1,127.0.0.1," + from + "," + to +
                                 "," + std::to_string(8 + row.length) + "," + (whole ? "1" : "3") +
                                 "," + HexText(row.bytes);
    // For the empty datagram the payload field is empty, so the line ends with a comma.
    EXPECT_EQ((*lines)[i], expected);
  }
}

TEST(PcapIpv6Test, AnIpv6PeerGivesAnIpv6PacketWithItsChecksum) {
  TempFolder folder;
  std::array<std::uint8_t, 16> loopback{};
  loopback[15] = 1;
  DatagramLog log;
  NewDatagram datagram;
  datagram.timeNs = 1'700'000'000'000'001'000;
  // Set by hand, as this row is built without the fixture that takes the length from the bytes.
  datagram.length = 3;
  datagram.peer = udp::NetAddress::Ipv6(loopback, 4000);
  datagram.local = udp::NetAddress::Ipv6(loopback, 5000);
  datagram.bytes = "six";
  log.Append(datagram);
  const std::string path = folder.Path("v6.pcap");
  ASSERT_TRUE(SavePcap(path, log).Ok());
  const std::vector<PcapPacket> packets = ReadPcapFile(path).packets;
  ASSERT_EQ(packets.size(), 1u);
  const std::string& ip = packets[0].bytes;
  ASSERT_EQ(ip.size(), 40u + 8 + 3);
  // Only the high half of the first byte is the version; the low half belongs to the traffic
  // class.
  EXPECT_EQ(static_cast<std::uint8_t>(ip[0]) >> 4, 6);
  // The IPv6 payload length leaves out its own header: 8 of UDP and 3 of data.
  EXPECT_EQ(Word(ip, 4), 11u);
  EXPECT_EQ(static_cast<std::uint8_t>(ip[6]), 17);
  EXPECT_EQ(ip.substr(8, 16), std::string(reinterpret_cast<const char*>(loopback.data()), 16));
  EXPECT_EQ(Word(ip, 40), 4000u);
  EXPECT_EQ(Word(ip, 42), 5000u);
  // The IPv6 pseudo-header has both addresses, the UDP length in four bytes (11), three zeros and
  // protocol 17. It is 40 bytes, an even number, so its sum carries on into the 11-byte datagram.
  const std::string pseudo = ip.substr(8, 32) + std::string("\0\0\0\x0b\0\0\0\x11", 8);
  EXPECT_EQ(OnesSum(ip.substr(40), OnesSum(pseudo)), 0xFFFFu);
  EXPECT_EQ(ip.substr(48), "six");
}

// TZ for the test's process only, so the local times in the file are known.
class CsvFileTest : public testing::Test {
 protected:
  TempFolder folder;
  DatagramLog log;
  void SetUp() override {
    // In this notation -1 means one hour ahead of UTC. Summer time runs from the last Sunday of
    // March to that of October, so the December times below get +01:00. tzset makes the C library
    // take the new value.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  // Undone after each test, or later tests in the same process would run in this zone.
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(CsvFileTest, TheBytesOfTheFile) {
  // The length is given because the text begins with a NUL. The NUL and line ends must come out as
  // hex and not break the CSV line.
  const std::string nul("\0\r\n", 3);
  log.Append(testing_rows::Incoming(1'797'922'056'662'123'456, nul, 2, 7));
  // 700000999 nanoseconds must be written .700000; rounding would make it .700001.
  NewDatagram dropped = testing_rows::Incoming(1'797'922'056'700'000'999, "abc", 3, 65535);
  dropped.status = RowStatus::kTooLong;
  // The length column shows the real 3000, though data_hex has only the three bytes kept.
  dropped.length = 3000;
  log.Append(dropped);
  NewDatagram failed = testing_rows::Outgoing(1'797'922'057'000'000'000, "", 4, 1);
  failed.status = RowStatus::kFailed;
  failed.code = 10065;
  log.Append(failed);
  const std::string path = folder.Path("log.csv");
  ASSERT_TRUE(SaveCsv(path, log).Ok());
  EXPECT_EQ(TempFolder::ReadBytes(path),
            "time,direction,peer,length,status,data_hex\r\n"
            "2026-12-22T07:47:36.662123+01:00,in,10.0.0.2:7,3,ok,000d0a\r\n"
            "2026-12-22T07:47:36.700000+01:00,in,10.0.0.3:65535,3000,dropped,616263\r\n"
            "2026-12-22T07:47:37.000000+01:00,out,10.0.0.4:1,0,failed 10065,\r\n");
  // Rows are written in the order asked for, not log order, and 99, which the log does not hold,
  // is passed over.
  const std::uint64_t some[] = {2, 0, 99};
  ASSERT_TRUE(SaveCsv(path, log, some).Ok());
  EXPECT_EQ(TempFolder::ReadBytes(path),
            "time,direction,peer,length,status,data_hex\r\n"
            "2026-12-22T07:47:37.000000+01:00,out,10.0.0.4:1,0,failed 10065,\r\n"
            "2026-12-22T07:47:36.662123+01:00,in,10.0.0.2:7,3,ok,000d0a\r\n");
  // The same rows as text, but without the header line.
  EXPECT_EQ(CsvLines(log, some),
            "2026-12-22T07:47:37.000000+01:00,out,10.0.0.4:1,0,failed 10065,\r\n"
            "2026-12-22T07:47:36.662123+01:00,in,10.0.0.2:7,3,ok,000d0a\r\n");
}

TEST_F(CsvFileTest, ASaveReplacesTheFileAndKeepsItsPermissions) {
  log.Append(testing_rows::Incoming(0, "x"));
  const std::string path = folder.Path("log.csv");
  TempFolder::WriteBytes(path, "old");
  // 0640 is not the usual mode of a fresh file, so a save that forgot to carry the permissions
  // over would show.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(SaveCsv(path, log).Ok());
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_NE(TempFolder::ReadBytes(path), "old");
  // The listing must hold this one name, so no temporary file may stay behind.
  EXPECT_EQ(folder.Listing(), "log.csv;");
}

enum class Format { kPcap, kCsv };

struct FailureCase {
  std::string name;
  Format format;
  // Makes what stands in the save's way and returns the path to save at.
  std::string (*prepare)(const TempFolder& folder);
  // What the failure names, as the system says it.
  std::string reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::string MissingFolder(const TempFolder& folder) { return folder.Path("none/log.file"); }
// The folder takes the very name the save wants for its file.
std::string AFolderInTheWay(const TempFolder& folder) {
  mkdir(folder.Path("log.file").c_str(), 0755);
  return folder.Path("log.file");
}
// The folder around the file stays writable, so merely renaming a new file over this one would
// succeed in spite of its mode. The save is expected to refuse all the same.
std::string ReadOnlyFile(const TempFolder& folder) {
  const std::string path = folder.Path("log.file");
  TempFolder::WriteBytes(path, "keep me");
  chmod(path.c_str(), 0444);
  return path;
}

class FailedSaveTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedSaveTest, SaysSoAndChangesNothing) {
  TempFolder folder;
  DatagramLog log;
  log.Append(testing_rows::Incoming(1, "kept"));
  // The obstacle is made before the listing and contents are noted, so it belongs to the state
  // that must not change.
  const std::string path = GetParam().prepare(folder);
  const std::string listing = folder.Listing();
  const auto contents = [&] {
    // A folder or a missing file has no bytes to read; both give the same marker before and after.
    return std::filesystem::is_regular_file(path) ? TempFolder::ReadBytes(path) : "(none)";
  };
  const std::string before = contents();
  const WriteResult result =
      GetParam().format == Format::kPcap ? SavePcap(path, log) : SaveCsv(path, log);
  EXPECT_FALSE(result.Ok());
  EXPECT_FALSE(static_cast<bool>(result));
  EXPECT_EQ(result.Text(), "Could Not Save " + path + ": " + GetParam().reason + ".");
  EXPECT_NE(result.SystemError(), 0);
  // A half-written or temporary file left by the failed save would show here.
  EXPECT_EQ(folder.Listing(), listing);
  EXPECT_EQ(contents(), before);
  ASSERT_EQ(log.Kept(), 1u);
  EXPECT_EQ(log.Row(0).bytes, "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedSaveTest,
    testing::ValuesIn(std::vector<FailureCase>{
        {"PcapMissingFolder", Format::kPcap, MissingFolder, "No such file or directory"},
        {"PcapFolderInTheWay", Format::kPcap, AFolderInTheWay, "Is a directory"},
        {"PcapReadOnlyFile", Format::kPcap, ReadOnlyFile, "Permission denied"},
        {"CsvMissingFolder", Format::kCsv, MissingFolder, "No such file or directory"},
        {"CsvFolderInTheWay", Format::kCsv, AFolderInTheWay, "Is a directory"},
        {"CsvReadOnlyFile", Format::kCsv, ReadOnlyFile, "Permission denied"},
    }),
    [](const testing::TestParamInfo<FailureCase>& row) { return row.param.name; });

}  // namespace
}  // namespace capture
