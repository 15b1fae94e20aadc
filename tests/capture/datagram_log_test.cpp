// The log's ring: rows kept in order, the oldest leaving a full ring, the counts, the bytes
// across the arena's chunks, resizing, clearing, and the rate.

#include "capture/datagram_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "capture/log_fixture.h"

namespace capture {
namespace {

using testing_rows::Incoming;
using testing_rows::Outgoing;
using testing_rows::Peer;

std::string Numbered(std::uint64_t n) { return "datagram " + std::to_string(n); }

// Covers from up to but not including to. The number goes into both the time and the payload, so
// while from equals the log's next sequence, a later check can work out a row's content from its
// sequence alone.
void AppendNumbered(DatagramLog& log, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t n = from; n < to; ++n) {
    const std::string bytes = Numbered(n);
    log.Append(Incoming(static_cast<std::int64_t>(n), bytes));
  }
}

TEST(DatagramLogTest, KeepsEveryFieldOfARow) {
  DatagramLog log;
  // The explicit length keeps the zero byte and the b after it; built from the literal alone, the
  // string would stop after one byte and the check for embedded zeros would be lost.
  const std::string bytes("a\0b", 3);
  NewDatagram sent = Outgoing(1'700'000'000'123'456'789, bytes, 7, 40000);
  sent.status = RowStatus::kFailed;
  sent.code = 10065;
  const std::uint64_t sequence = log.Append(sent);
  const LoggedDatagram row = log.Row(sequence);
  EXPECT_EQ(row.sequence, 0u);
  EXPECT_EQ(row.timeNs, 1'700'000'000'123'456'789);
  EXPECT_EQ(row.direction, Direction::kOut);
  EXPECT_EQ(row.status, RowStatus::kFailed);
  EXPECT_EQ(row.code, 10065);
  EXPECT_EQ(row.length, 3u);
  EXPECT_EQ(*row.peer, Peer(7, 40000));
  EXPECT_EQ(*row.local, Peer(100, 12345));
  EXPECT_EQ(row.bytes, std::string_view("a\0b", 3));
}

TEST(DatagramLogTest, AFullRingLetsTheOldestGoAndCountsIt) {
  DatagramLog log(kFewestRowsKept);
  // The ring holds 1,000, so of sequences 0 to 2499 the first 1,500 leave and 1500 to 2499 stay.
  // Dropped and kept together make up the 2,500 seen.
  AppendNumbered(log, 0, 2500);
  EXPECT_EQ(log.Kept(), 1000u);
  EXPECT_EQ(log.FirstSequence(), 1500u);
  EXPECT_EQ(log.EndSequence(), 2500u);
  const LogCounts counts = log.Counts();
  EXPECT_EQ(counts.kept, 1000u);
  EXPECT_EQ(counts.droppedFromRing, 1500u);
  EXPECT_EQ(counts.seen, 2500u);
  for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
    ASSERT_EQ(log.Row(s).bytes, Numbered(s)) << s;
    ASSERT_EQ(log.Row(s).timeNs, static_cast<std::int64_t>(s));
  }
}

TEST(DatagramLogTest, BytesSurviveTheArenasChunkBoundsAndItsReuse) {
  // 2048-byte rows fill a 1 MiB chunk after 512; a ring of 1000 wraps through several chunks.
  DatagramLog log(kFewestRowsKept);
  for (int n = 0; n < 5000; ++n) {
    // Length and letter both follow from n: row 4000 has 2,047 bytes (4000 % 3 is 1) of 'W' (4000
    // % 26 is 22). The pair repeats only after 78 rows, so bytes read from a neighbouring row show
    // up, and the uneven lengths keep rows from lining up with the chunk ends.
    const std::string bytes(kLargestReceived - static_cast<std::size_t>(n % 3),
                            static_cast<char>('A' + n % 26));
    log.Append(Incoming(n, bytes));
  }
  // Rows 4000 to 4999 are left. The log was new, so the sequence equals the loop's n and the
  // expected bytes can be rebuilt from it.
  for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
    const std::size_t n = static_cast<std::size_t>(s);
    ASSERT_EQ(log.Row(s).bytes,
              std::string(kLargestReceived - n % 3, static_cast<char>('A' + n % 26)));
  }
}

TEST(DatagramLogTest, KeepsAtMostTheLargestReceivedButTheRealLength) {
  DatagramLog log;
  const std::string bytes(3000, 'x');
  NewDatagram datagram = Incoming(1, bytes);
  datagram.status = RowStatus::kTooLong;
  // Append's return value is the sequence Row takes. The two sizes then differ: length tells what
  // arrived, 3,000, while bytes holds the 2,048 that were kept.
  const LoggedDatagram row = log.Row(log.Append(datagram));
  EXPECT_EQ(row.length, 3000u);
  EXPECT_EQ(row.bytes.size(), kLargestReceived);
  EXPECT_EQ(row.status, RowStatus::kTooLong);
}

TEST(DatagramLogTest, RowsKeptStaysInRange) {
  // A request out of range is moved to the nearest bound, not refused. The constructor is checked
  // at the low end and the setter at the high end.
  EXPECT_EQ(DatagramLog(1).RowsKept(), kFewestRowsKept);
  EXPECT_EQ(DatagramLog().RowsKept(), 100'000u);
  DatagramLog log;
  log.SetRowsKept(kMostRowsKept + 1);
  EXPECT_EQ(log.RowsKept(), kMostRowsKept);
}

TEST(DatagramLogTest, ShrinkingKeepsTheNewestAndGrowingKeepsAll) {
  DatagramLog log(5000);
  AppendNumbered(log, 0, 4000);
  // Of rows 0 to 3999 the newest 1,000 stay, 3000 to 3999. The 3,000 let go by resizing count as
  // dropped from the ring, just as those pushed out by new rows do.
  log.SetRowsKept(1000);
  EXPECT_EQ(log.FirstSequence(), 3000u);
  EXPECT_EQ(log.Counts().droppedFromRing, 3000u);
  // Growing brings no row back: 1,000 kept and 1,500 appended make 2,500, below the new 3,000, so
  // nothing leaves and the sequences run unbroken from 3000 to 5499.
  log.SetRowsKept(3000);
  AppendNumbered(log, 4000, 5500);
  EXPECT_EQ(log.Kept(), 2500u);
  for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
    ASSERT_EQ(log.Row(s).bytes, Numbered(s)) << s;
  }
}

TEST(DatagramLogTest, ClearEmptiesButSequencesGoOn) {
  DatagramLog log(kFewestRowsKept);
  AppendNumbered(log, 0, 1500);
  // By now 1,500 were seen and 500 dropped. Both counts and the peer table start over, but the
  // next sequence stays 1500, so a sequence held from before the clear can't come to mean a newer
  // row.
  log.Clear();
  EXPECT_TRUE(log.Empty());
  const LogCounts counts = log.Counts();
  EXPECT_EQ(counts.seen, 0u);
  EXPECT_EQ(counts.droppedFromRing, 0u);
  EXPECT_EQ(log.Peers().Size(), 0u);
  EXPECT_EQ(log.FirstSequence(), 1500u);
  const std::string bytes = "after";
  EXPECT_EQ(log.Append(Incoming(1, bytes)), 1500u);
  EXPECT_EQ(log.Row(1500).bytes, "after");
}

TEST(DatagramLogTest, UnkeptDatagramsPushEveryRowOutAndCount) {
  DatagramLog log(kFewestRowsKept);
  AppendNumbered(log, 0, 10);
  // Skipped datagrams use up sequences as if they had been appended: 10 rows and 2,000 skipped put
  // the next one at 2010. As 2,000 is more than the ring holds, the ten rows go too.
  log.SkipUnkept(2000);
  EXPECT_TRUE(log.Empty());
  // Starts at 2010 so that payload numbers match sequences again. Seen is then 10 + 2,000 + 10,
  // and dropped is the first ten rows plus the 2,000 skipped.
  AppendNumbered(log, 2010, 2020);
  EXPECT_EQ(log.FirstSequence(), 2010u);
  EXPECT_EQ(log.Row(2010).bytes, Numbered(2010));
  const LogCounts counts = log.Counts();
  EXPECT_EQ(counts.seen, 2020u);
  EXPECT_EQ(counts.droppedFromRing, 2010u);
  EXPECT_EQ(counts.kept, 10u);
}

TEST(DatagramLogTest, PeersAreStoredOnce) {
  DatagramLog log(kFewestRowsKept);
  for (int n = 0; n < 3000; ++n) {
    const std::string bytes = "x";
    log.Append(Incoming(n, bytes, 1 + n % 3));
  }
  EXPECT_EQ(log.Peers().Size(), 4u);  // three peers and the local address
  EXPECT_EQ(*log.Row(2999).peer, Peer(1 + 2999 % 3, 5000));
}

TEST(DatagramLogTest, PeersOfRowsGoneAreForgottenInTime) {
  // A flood from ever new ports: the table stays a few times what the kept rows use.
  DatagramLog log(kFewestRowsKept);
  for (int n = 0; n < 100'000; ++n) {
    const std::string bytes = std::to_string(n);
    // No two datagrams share a peer: 49,999 is host 1 port 49999, and 50,000 is host 2 port 0.
    // Splitting at 50,000 keeps the port within 16 bits.
    log.Append(Incoming(n, bytes, 1 + n / 50'000, static_cast<std::uint16_t>(n % 50'000)));
    // The 1,000 rows kept need at most 1,001 addresses, so 8,192 leaves room for forgetting in
    // batches. The check follows each append to catch a peak that a look at the end would miss.
    ASSERT_LE(log.Peers().Size(), 8192u) << n;
  }
  for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
    const int n = static_cast<int>(s);
    // Forgetting must not disturb the rows still kept: each has to lead to its own peer, and to
    // the local address that it shares with the others.
    ASSERT_EQ(*log.Row(s).peer, Peer(1 + n / 50'000, static_cast<std::uint16_t>(n % 50'000)));
    ASSERT_EQ(*log.Row(s).local, Peer(100, 12345));
    ASSERT_EQ(log.Row(s).bytes, std::to_string(n));
  }
}

// Plain IPv4 addresses are kept packed and the rest whole: every kind comes back exactly as it
// went in, and addresses that differ only in what packing would lose stay apart.
TEST(DatagramLogTest, EveryKindOfAddressComesBackAsItWasGiven) {
  winsock::Ipv6Bytes loopback{};
  loopback[15] = 1;
  winsock::Ipv6Bytes mapped{};
  mapped[10] = mapped[11] = 0xFF;
  mapped[12] = 10;
  mapped[15] = 1;
  const udp::NetAddress addresses[] = {
      udp::NetAddress(),
      Peer(1, 5000),
      Peer(1, 5001),
      udp::NetAddress::Ipv4(0xFFFFFFFF, 65535),
      udp::NetAddress::Ipv6(loopback, 5000),
      udp::NetAddress::Ipv6(loopback, 5000, 3),
      udp::NetAddress::Ipv6(mapped, 5000),  // 10.0.0.1 mapped: not the IPv4 address itself
      udp::NetAddress::Ipv6({}, 0),
  };
  DatagramLog log;
  // The second round meets only addresses already in the table. They must be found again, not
  // added, or the size checked below would pass eight.
  for (int round = 0; round < 2; ++round) {
    for (const udp::NetAddress& peer : addresses) {
      for (const udp::NetAddress& local : addresses) {
        // Pairs each address with each as peer and local, itself included, so the two roles can't
        // be mixed up without a mismatch.
        NewDatagram row = Incoming(0, "x");
        row.peer = peer;
        row.local = local;
        const LoggedDatagram logged = log.Row(log.Append(row));
        ASSERT_EQ(*logged.peer, peer) << peer.Text();
        ASSERT_EQ(*logged.local, local) << local.Text();
      }
    }
  }
  EXPECT_EQ(log.Peers().Size(), std::size(addresses));
  // A copy of a row points at its own addresses, which outlive the row it was copied from.
  std::optional<LoggedDatagram> first = log.Row(log.FirstSequence());
  const LoggedDatagram copy = *first;
  first.reset();
  // The 128 rows fit the default ring, so the first sequence is still the very first pairing, with
  // the default address on both sides.
  EXPECT_EQ(*copy.peer, addresses[0]);
  EXPECT_EQ(*copy.local, addresses[0]);
}

// 10.0.0.1:5000 is 13 characters, 10.0.0.100:12345 (the local address) 16.
TEST(DatagramLogTest, MemoryCountsPayloadFortyBytesARowAndEachAddressWithItsText) {
  DatagramLog log;
  EXPECT_EQ(log.MemoryUsed(), 0u);
  const std::string hundred(100, 'h');
  log.Append(Incoming(1, hundred));
  EXPECT_EQ(log.MemoryUsed(), 100u + 40u + (13u + 32u) + (16u + 32u));
  log.Append(Incoming(2, hundred));  // the same peer: a row more, no address
  EXPECT_EQ(log.MemoryUsed(), 200u + 80u + (13u + 32u) + (16u + 32u));
  const std::string tooLong(5000, 't');
  log.Append(Incoming(3, tooLong, 2, 600));  // 2048 bytes kept; 10.0.0.2:600 is 12 characters
  // Payload counts as kept, not as received: 100 + 100 + 2,048 is 2,248. With three rows at 40 and
  // addresses of 45, 48 and 44 the total is 2,505.
  EXPECT_EQ(log.MemoryUsed(), 2248u + 120u + (13u + 32u) + (16u + 32u) + (12u + 32u));
  EXPECT_EQ(MemoryCounted(2248, 3, 45 + 48 + 44), log.MemoryUsed());
}

// The digits overwrite the front and don't lengthen the string, so a row's payload is 1,024 bytes
// whatever its number, which the sum for how many rows fit relies on.
std::string Kilobyte(std::uint64_t n) {
  std::string bytes(1024, 'k');
  const std::string number = std::to_string(n);
  bytes.replace(0, number.size(), number);
  return bytes;
}

TEST(DatagramLogTest, TheMemoryBoundLetsTheOldestGoAndSaysSo) {
  // The row bound is set to its highest so that memory is the one that binds here.
  DatagramLog log(kMostRowsKept, kFewestMemoryKeptMb);
  EXPECT_EQ(log.MemoryKeptMb(), kFewestMemoryKeptMb);
  const std::uint64_t rows = 40'000;  // about 40 MB of rows of 1 KiB
  for (std::uint64_t n = 0; n < rows; ++n) {
    log.Append(Incoming(static_cast<std::int64_t>(n), Kilobyte(n)));
    ASSERT_LE(log.MemoryUsed(), kFewestMemoryKeptMb * kMegabyte) << n;
  }
  EXPECT_TRUE(log.MemoryFull());
  // As many rows as fit, the newest, in order.
  const std::uint64_t fit = (kFewestMemoryKeptMb * kMegabyte - 93) / 1064;
  EXPECT_EQ(log.Kept(), fit);
  EXPECT_EQ(log.EndSequence(), rows);
  EXPECT_EQ(log.Counts().droppedFromRing, rows - fit);
  for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
    ASSERT_EQ(log.Row(s).bytes, Kilobyte(s)) << s;
  }
  // Room again: the row bound binds once more.
  log.SetMemoryKept(1024);
  // Raising the bound lowers the flag at once, with no append needed. Rows that then leave because
  // of the row bound must not raise it again.
  EXPECT_FALSE(log.MemoryFull());
  log.SetRowsKept(kFewestRowsKept);
  EXPECT_EQ(log.Kept(), kFewestRowsKept);
  EXPECT_FALSE(log.MemoryFull());
}

TEST(DatagramLogTest, MemoryKeptStaysInRange) {
  DatagramLog log(kDefaultRowsKept, 0);
  EXPECT_EQ(log.MemoryKeptMb(), kFewestMemoryKeptMb);
  log.SetMemoryKept(1'000'000);
  EXPECT_EQ(log.MemoryKeptMb(), kMostMemoryKeptMb);
  EXPECT_EQ(DatagramLog().MemoryKeptMb(), kDefaultMemoryKeptMb);
}

TEST(DatagramLogTest, AFloodFromEverNewPortsStaysWithinTheMemoryBound) {
  DatagramLog log(kMostRowsKept, kFewestMemoryKeptMb);
  const std::string bytes(64, 'p');
  for (int n = 0; n < 400'000; ++n) {
    log.Append(Incoming(n, bytes, 1 + n / 60'000, static_cast<std::uint16_t>(n % 60'000)));
    ASSERT_LE(log.MemoryUsed(), kFewestMemoryKeptMb * kMegabyte) << n;
  }
  EXPECT_TRUE(log.MemoryFull());
  EXPECT_GT(log.Kept(), 50'000u);
}

// The first two fields of statm are the total and the resident size, in pages; the first is read
// only to get past it. If the file can't be read the result is 0, and the growth check in the test
// below then fails.
std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

struct ShrinkCase {
  const char* name;
  bool byRows;  // Rows Kept shrinks, else Memory Kept
};

class DatagramLogShrink : public testing::TestWithParam<ShrinkCase> {};

// 100 MB of rows, then a log of 1,000 rows or 16 MB: the memory goes back to the system.
TEST_P(DatagramLogShrink, ShrinkingGivesTheMemoryBack) {
  DatagramLog log(kMostRowsKept, 1024);
  // One buffer for every row: what is resident beyond `before` is the log's alone.
  std::string bytes(1024, 'k');
  const std::size_t before = ResidentBytes();
  for (std::uint64_t n = 0; n < 100'000; ++n) {
    const std::string number = std::to_string(n);
    // The numbers only grow, so each covers the digits of the one before and the buffer equals
    // Kilobyte(n) at every append. The last check depends on this; counting down would leave old
    // digits behind.
    bytes.replace(0, number.size(), number);
    log.Append(Incoming(static_cast<std::int64_t>(n), bytes));
  }
  const std::size_t full = ResidentBytes();
  // Makes sure the rows really took memory first; otherwise the check after shrinking could pass
  // with nothing given back.
  ASSERT_GT(full, before + 90 * kMegabyte);
  if (GetParam().byRows) {
    log.SetRowsKept(kFewestRowsKept);
  } else {
    log.SetMemoryKept(kFewestMemoryKeptMb);
  }
  EXPECT_LT(ResidentBytes(), before + 20 * kMegabyte);
  EXPECT_EQ(log.Row(log.EndSequence() - 1).bytes, Kilobyte(99'999));
}

INSTANTIATE_TEST_SUITE_P(Cases, DatagramLogShrink,
                         testing::Values(ShrinkCase{"rows_kept", true},
                                         ShrinkCase{"memory_kept", false}),
                         [](const testing::TestParamInfo<ShrinkCase>& row) {
                           // The name ends the test's name, where googletest accepts only letters,
                           // digits and underscores.
                           return std::string(row.param.name);
                         });

TEST(DatagramLogTest, LossesOutsideTheRingAreCountedApart) {
  DatagramLog log;
  log.CountDroppedByLog(5);
  // Takes the running total, not an amount to add: 10 and then 25 make 25. CountDroppedByLog above
  // takes an amount.
  log.NoteSystemDrops(10);
  log.NoteSystemDrops(25);
  EXPECT_EQ(log.Counts().droppedByLog, 5u);
  EXPECT_EQ(log.Counts().droppedBySystem, 25u);
  // A new socket counts from 0 again.
  log.NoteSystemDrops(4);
  EXPECT_EQ(log.Counts().droppedBySystem, 29u);
  EXPECT_EQ(log.Counts().seen, 0u);
  log.Clear();
  EXPECT_EQ(log.Counts().droppedByLog, 0u);
  EXPECT_EQ(log.Counts().droppedBySystem, 0u);
  // Clear zeroes the count but keeps the last total, 4, as the base, so a total of 6 adds only 2.
  log.NoteSystemDrops(6);
  EXPECT_EQ(log.Counts().droppedBySystem, 2u);
}

TEST(DatagramLogTest, RateIsWhatTheLastSecondBrought) {
  DatagramLog log;
  const std::int64_t start = 1'700'000'000'000'000'000;
  // 100 datagrams of 50 bytes every 10 ms for two seconds: 10,000 per second, 500,000 bytes.
  const std::string bytes(50, 'r');
  // One row each 100,000 ns. The product is worked out in int and reaches 1,999,900,000; an n past
  // 21,474 would overflow it, so a longer run needs a wider type.
  for (int n = 0; n < 20'000; ++n) log.Append(Incoming(start + n * 100'000, bytes));
  const Rate rate = log.RateAt(start + 2'000'000'000);
  EXPECT_NEAR(rate.datagramsPerSecond, 10'000, 1);
  EXPECT_NEAR(rate.bytesPerSecond, 500'000, 50);
  // Three seconds on, no row lies within the last second, so the rate is exactly zero and not a
  // slowly fading average.
  EXPECT_EQ(log.RateAt(start + 5'000'000'000).datagramsPerSecond, 0);
}

}  // namespace
}  // namespace capture
