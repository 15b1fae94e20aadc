// The per-peer figures over a table of made-up rows: counts each way, too-long datagrams, gaps
// and their jitter, the rates, more peers than the bound, a ring that lets rows go, and the CSV.

#include "capture/peer_statistics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/datagram_log.h"
#include "capture/log_fixture.h"
#include "capture/peer_texts.h"

namespace capture {
namespace {

using testing_rows::Incoming;
using testing_rows::Outgoing;
using testing_rows::Peer;

// Feeds made-up rows to PeerStatistics and checks the figures it keeps for each address and port.
// Most rows go straight to RowLogged; one test sends them through a DatagramLog with the
// statistics as its watcher. Times are kStart plus milliseconds turned into nanoseconds by kMs, so
// gaps and rates can be worked out by hand. Figures are read back through At by index, with Find
// giving the index of a peer. The last test saves them as CSV and compares the whole text.
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kStart = 1'800'000'000'000'000'000;  // a time in 2027

// Both figures are absent for a single arrival. One gap gives a mean, and a jitter of 0 rather
// than none.
struct GapCase {
  const char* name;
  std::vector<std::int64_t> arrivalsMs;  // of one peer, from kStart
  std::optional<double> meanGapMs;
  std::optional<double> jitterMs;
};

void PrintTo(const GapCase& c, std::ostream* os) { *os << c.name; }

// The estimator worked by hand over the gaps: J += (|g(i) - g(i-1)| - J) / 16 from the second.
double HandJitter(const std::vector<double>& gaps) {
  double j = 0;
  // For gaps 10, 20, 10 the first difference gives 10 / 16 = 0.625, and the second adds (10 -
  // 0.625) / 16, making 1.2109375.
  for (std::size_t i = 1; i < gaps.size(); ++i) j += (std::abs(gaps[i] - gaps[i - 1]) - j) / 16;
  return j;
}

class GapTest : public testing::TestWithParam<GapCase> {};

TEST_P(GapTest, MeanGapAndItsJitterFollowTheArrivals) {
  PeerStatistics peers;
  for (const std::int64_t ms : GetParam().arrivalsMs) {
    peers.RowLogged(Incoming(kStart + ms * kMs, "x"));
  }
  ASSERT_EQ(peers.Size(), 1u);
  const PeerFigures& f = peers.At(0);
  // Whether there is a figure at all is settled first; the values are compared only when there is
  // one.
  ASSERT_EQ(f.MeanGapMs().has_value(), GetParam().meanGapMs.has_value());
  if (f.MeanGapMs()) {
    EXPECT_NEAR(*f.MeanGapMs(), *GetParam().meanGapMs, 1e-9);
    EXPECT_NEAR(*f.GapJitterMs(), *GetParam().jitterMs, 1e-9);
  }
}

// In the out-of-order case the arrival at 5 after 10 counts as a gap of 0, and the next gap runs
// from 10, not from 5. The gaps are 10, 0 and 10, with a mean of 20 / 3.
INSTANTIATE_TEST_SUITE_P(
    Table, GapTest,
    testing::ValuesIn(std::vector<GapCase>{
        {"OneArrival", {0}, std::nullopt, std::nullopt},
        {"OneGap", {0, 10}, 10.0, 0.0},
        {"SteadyGaps", {0, 10, 20, 30, 40}, 10.0, 0.0},
        {"OneLateArrival", {0, 10, 30, 40}, 40.0 / 3, HandJitter({10, 20, 10})},
        {"Alternating", {0, 5, 20, 25, 40, 45}, 9.0, HandJitter({5, 15, 5, 15, 5})},
        {"OutOfOrderGivesAGapOfNothing", {0, 10, 5, 20}, 20.0 / 3, HandJitter({10, 0, 10})},
    }),
    [](const testing::TestParamInfo<GapCase>& row) { return row.param.name; });

TEST(PeerStatisticsTest, CountsEachWayTooLongAndFailedSends) {
  PeerStatistics peers;
  // Rows only view their bytes, so this string has to live until the row made from it has been
  // logged.
  const std::string big(3000, 'A');
  peers.RowLogged(Incoming(kStart, "hello", 1, 5000));
  NewDatagram tooLong = Incoming(kStart + 10 * kMs, std::string_view(big).substr(0, 2048), 1);
  // The bytes counted must follow this real length, not the 2048 at hand: 5 + 3000 below.
  tooLong.length = 3000;
  tooLong.status = RowStatus::kTooLong;
  peers.RowLogged(tooLong);
  peers.RowLogged(Outgoing(kStart + 20 * kMs, "answer", 1, 5000));
  NewDatagram failed = Outgoing(kStart + 30 * kMs, "lost", 1, 5000);
  failed.status = RowStatus::kFailed;
  failed.code = 10054;
  peers.RowLogged(failed);
  peers.RowLogged(Incoming(kStart + 40 * kMs, "other", 2, 5000));
  peers.RowLogged(Incoming(kStart + 50 * kMs, "port", 1, 5001));

  ASSERT_EQ(peers.Size(), 3u);
  // Port 5001 on the same host is a peer of its own, so the figures here leave its row out.
  const PeerFigures& first = peers.At(*peers.Find(Peer(1, 5000)));
  EXPECT_EQ(first.inDatagrams, 2u);
  EXPECT_EQ(first.inBytes, 5u + 3000u);
  EXPECT_EQ(first.tooLong, 1u);
  EXPECT_EQ(first.outDatagrams, 1u);  // the failed send never went out
  EXPECT_EQ(first.outBytes, 6u);
  EXPECT_EQ(first.firstSeenNs, kStart);
  // The failed send at 30 ms does not move the last time seen.
  EXPECT_EQ(first.lastSeenNs, kStart + 20 * kMs);
  // The rate counts the steps between datagrams, not the datagrams: three have two steps, 2 /
  // 0.020 = 100.
  EXPECT_NEAR(first.MeanRate(), 2 / 0.020, 1e-6);  // three datagrams over 20 ms
  EXPECT_EQ(peers.At(*peers.Find(Peer(2, 5000))).inDatagrams, 1u);
  EXPECT_EQ(peers.At(*peers.Find(Peer(1, 5001))).inDatagrams, 1u);
  EXPECT_FALSE(peers.Find(Peer(3, 5000)));
}

TEST(PeerStatisticsTest, RateNowIsTheLastSecond) {
  PeerStatistics peers;
  // 100 a second for three seconds, then silence.
  for (int i = 0; i < 300; ++i) peers.RowLogged(Incoming(kStart + i * 10 * kMs, "x"));
  const PeerFigures& f = peers.At(0);
  const std::int64_t last = kStart + 299 * 10 * kMs;
  EXPECT_NEAR(f.rate.At(last + 10 * kMs), 100.0, 10.0);
  // 300 rows have 299 steps over 2.99 seconds, which is 100 a second.
  EXPECT_NEAR(f.MeanRate(), 100.0, 1e-6);
  // Two seconds after the last row the window holds nothing, so the rate is exactly 0 while the
  // mean stays.
  EXPECT_EQ(f.rate.At(last + 2000 * kMs), 0.0);
  EXPECT_EQ(peers.NewestNs(), last);
}

TEST(PeerStatisticsTest, PeersPastTheBoundAreCountedTogether) {
  PeerStatistics peers(100);
  // Hosts repeat after 200 rows, but each row has a port of its own, so these are 250 different
  // peers.
  for (int i = 0; i < 250; ++i) {
    peers.RowLogged(Incoming(kStart + i, "abc", 1 + i % 200, static_cast<std::uint16_t>(1000 + i)));
  }
  // The first 100 peers have their own entries; the shared one follows at index 100.
  ASSERT_EQ(peers.Size(), 101u);
  const PeerFigures& others = peers.At(100);
  EXPECT_TRUE(others.others);
  EXPECT_EQ(PeerName(others), "other peers");
  // 250 peers less the 100 tracked leaves 150 rows of 3 bytes.
  EXPECT_EQ(others.inDatagrams, 150u);
  EXPECT_EQ(others.inBytes, 450u);
  // A peer tracked before the bound was reached keeps its own row.
  peers.RowLogged(Incoming(kStart + 1000, "again", 1, 1000));
  EXPECT_EQ(peers.At(0).inDatagrams, 2u);
  EXPECT_EQ(peers.Size(), 101u);
}

TEST(PeerStatisticsTest, TheLogTellsEveryRowEvenOnesItsRingLetsGo) {
  DatagramLog log(kFewestRowsKept);
  PeerStatistics peers;
  // Set before the first Append, as the total below needs the watcher to hear of all 5000 rows.
  log.SetWatcher(&peers);
  for (int i = 0; i < 5000; ++i) log.Append(Incoming(kStart + i * kMs, "x", 1 + i % 3));
  EXPECT_EQ(log.Kept(), kFewestRowsKept);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < peers.Size(); ++i) total += peers.At(i).inDatagrams;
  EXPECT_EQ(total, 5000u);
  // Clearing the log reaches the watcher as well and empties its figures.
  log.Clear();
  EXPECT_EQ(peers.Size(), 0u);
}

TEST(PeerTextsTest, CsvHasTheHeaderAndALineAPeer) {
  EXPECT_EQ(PeersCsvHeader(),
            "peer,in_datagrams,in_bytes,out_datagrams,out_bytes,too_long,first_seen,last_seen,"
            "rate_now_pps,mean_rate_pps,mean_gap_ms,gap_jitter_ms");
  PeerStatistics peers;
  peers.RowLogged(Incoming(kStart, "abcd", 1, 5000));
  peers.RowLogged(Incoming(kStart + 10 * kMs, "abcd", 1, 5000));
  peers.RowLogged(Outgoing(kStart + 20 * kMs, "ab", 1, 5000));
  peers.RowLogged(Outgoing(kStart, "ab", 7, 9));

  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pellow-peers-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "peers.csv").string();
  // Indexes into the statistics in the order the lines are wanted, here the reverse of first
  // arrival.
  const std::vector<std::size_t> order = {1, 0};
  // Read just before a second after the start, the last second holds every row.
  ASSERT_TRUE(SavePeersCsv(path, peers, order, kStart + 1000 * kMs - 1).Ok());
  // Binary, so the \r\n line ends are compared as written.
  std::ifstream file(path, std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  std::filesystem::remove_all(folder);

  // The expected times go through the same formatter, so the test does not depend on the machine's
  // time zone.
  IsoTimeFormatter times;
  const std::string start = times.Format(kStart);
  const std::string last = times.Format(kStart + 20 * kMs);
  // A peer with one outgoing row has a rate now of 1, a mean rate of 0 and empty gap fields. The
  // other has three rows in the last second and a mean of 2 / 0.020 = 100. Its gap of 10 ms comes
  // from the two incoming rows alone.
  EXPECT_EQ(read.str(),
            PeersCsvHeader() + "\r\n" +  //
                "10.0.0.7:9,0,0,1,2,0," + start + "," + start + ",1.000,0.000,,\r\n" +
                "10.0.0.1:5000,2,8,1,2,0," + start + "," + last +
                ",3.000,100.000,10.000,0.000\r\n");
}

}  // namespace
}  // namespace capture
