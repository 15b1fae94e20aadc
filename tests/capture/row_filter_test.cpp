// Find and filter: criteria by text, hex, peer and direction; the incremental filter over a
// ring that keeps filling and wrapping; Find Next and Previous.

#include "capture/row_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/log_fixture.h"

namespace capture {
namespace {

using testing_rows::Incoming;
using testing_rows::Outgoing;
using testing_rows::Peer;

// nullopt means the text must be refused. An empty string is a different result: empty text is
// accepted and gives no bytes.
struct HexCase {
  std::string name;
  std::string hex;
  std::optional<std::string> bytes;
};

// GoogleTest finds this by argument-dependent lookup, so a failure names the row instead of
// dumping the struct's memory.
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class ParseHexBytesTest : public testing::TestWithParam<HexCase> {};

TEST_P(ParseHexBytesTest, ReadsPairsOfDigits) {
  EXPECT_EQ(ParseHexBytes(GetParam().hex), GetParam().bytes);
}

// The explicit length 2 in Colons keeps the leading zero byte, at which a plain literal would end.
// LoneDigitBetween shows that a blank may stand between pairs but does not complete a lone digit.
// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ParseHexBytesTest,
                         testing::ValuesIn(std::vector<HexCase>{
                             {"Blanks", "de ad be ef", std::string("\xde\xad\xbe\xef")},
                             {"Packed", "DEADbeef", std::string("\xde\xad\xbe\xef")},
                             {"Colons", "00:ff", std::string("\x00\xff", 2)},
                             {"Dashes", "0a-0d", std::string("\x0a\x0d")},
                             {"Empty", "", std::string()},
                             {"OddCount", "abc", std::nullopt},
                             {"LoneDigitBetween", "a bc", std::nullopt},
                             {"NotHex", "zz", std::nullopt},
                         }),
                         [](const testing::TestParamInfo<HexCase>& row) { return row.param.name; });

// One row of each kind the criteria tell apart.
class CriteriaTest : public testing::Test {
 protected:
  DatagramLog log;
  // The tests name these rows by the sequence numbers beside them, so a new row belongs at the
  // end. Rows 0 and 1 share a peer but differ in direction, and row 4 differs from row 0's peer in
  // its port alone.
  void SetUp() override {
    log.Append(Incoming(1, "Hello World", 1, 5000));                     // 0
    log.Append(Outgoing(2, "hello again", 1, 5000));                     // 1
    log.Append(Incoming(3, std::string("\x00\xde\xad\xbe\xef", 5), 2));  // 2
    log.Append(Incoming(4, "HELLO from 3", 3, 6000));                    // 3
    log.Append(Incoming(5, "other port", 1, 5001));                      // 4
  }
  // Tries the criteria on each row by itself, without RowFilter or FindRow, and returns the
  // matches in ascending sequence. The end sequence is one past the last row.
  std::vector<std::uint64_t> Matching(const RowCriteria& criteria) {
    std::vector<std::uint64_t> found;
    for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
      if (criteria.Matches(log.Row(s))) found.push_back(s);
    }
    return found;
  }
};

TEST_F(CriteriaTest, TextIgnoresTheCaseOfLetters) {
  EXPECT_EQ(Matching(RowCriteria::Text("hello")), (std::vector<std::uint64_t>{0, 1, 3}));
}

TEST_F(CriteriaTest, HexMatchesBytesExactly) {
  // In row 2 these bytes follow a leading zero, so a match may start anywhere in the row.
  EXPECT_EQ(Matching(*RowCriteria::Hex("de ad")), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(Matching(*RowCriteria::Hex("00 de")), (std::vector<std::uint64_t>{2}));
  // These are the bytes of "HEL". Row 0 begins with 48 65, a lowercase e, so unlike the text
  // search this finds row 3 alone.
  EXPECT_EQ(Matching(*RowCriteria::Hex("48 45 4c")), (std::vector<std::uint64_t>{3}));
}

TEST_F(CriteriaTest, PeerWithOrWithoutItsPort) {
  RowCriteria criteria;
  criteria.peer = Peer(1, 5000);
  EXPECT_EQ(Matching(criteria), (std::vector<std::uint64_t>{0, 1}));
  // Port 0 stands for any port of the host, which brings in row 4 from port 5001.
  criteria.peer = Peer(1, 0);
  EXPECT_EQ(Matching(criteria), (std::vector<std::uint64_t>{0, 1, 4}));
}

TEST_F(CriteriaTest, DirectionAndTextTogether) {
  // Both conditions must hold: the text alone finds 0, 1 and 3, and the direction then splits them
  // into 0 and 3 against 1.
  RowCriteria criteria = RowCriteria::Text("hello");
  criteria.direction = Direction::kIn;
  EXPECT_EQ(Matching(criteria), (std::vector<std::uint64_t>{0, 3}));
  criteria.direction = Direction::kOut;
  EXPECT_EQ(Matching(criteria), (std::vector<std::uint64_t>{1}));
}

TEST_F(CriteriaTest, NoCriteriaMatchEveryRow) { EXPECT_EQ(Matching(RowCriteria{}).size(), 5u); }

TEST_F(CriteriaTest, FindGoesBothWaysFromAnyRow) {
  const RowCriteria hello = RowCriteria::Text("hello");
  EXPECT_EQ(FindRow(log, hello, log.FirstSequence(), SearchDirection::kForward), 0u);
  // The starting row is itself searched, so going on from a hit means starting one row beyond it;
  // from 2 the next hit is 3.
  EXPECT_EQ(FindRow(log, hello, 1, SearchDirection::kForward), 1u);
  EXPECT_EQ(FindRow(log, hello, 2, SearchDirection::kForward), 3u);
  EXPECT_EQ(FindRow(log, hello, 4, SearchDirection::kForward), std::nullopt);
  EXPECT_EQ(FindRow(log, hello, 2, SearchDirection::kBackward), 1u);
  // A start past the end is allowed when going backward and comes down to the last rows, here to
  // the hit at 3.
  EXPECT_EQ(FindRow(log, hello, 1000, SearchDirection::kBackward), 3u);
  EXPECT_EQ(FindRow(log, *RowCriteria::Hex("ef"), 0, SearchDirection::kBackward), std::nullopt);
}

// Appends 3500 rows in five rounds, of which every seventh in a round matches, giving 100 hits a
// round. The filter is updated only between rounds, so it must take in new rows and drop departed
// ones in the same call.
TEST(RowFilterTest, KeepsUpWithNewRowsAndForgetsRowsThatLeftTheRing) {
  DatagramLog log(kFewestRowsKept);
  RowFilter filter(RowCriteria::Text("match"));
  std::vector<std::uint64_t> expected;
  for (int round = 0; round < 5; ++round) {
    for (int n = 0; n < 700; ++n) {
      const bool hit = n % 7 == 0;
      const std::uint64_t s = log.Append(Incoming(n, hit ? "a MATCH" : "miss"));
      if (hit) expected.push_back(s);
    }
    EXPECT_TRUE(filter.Update(log));
  }
  // Hits that the ring has since overwritten have no row to read any more, so the filter must have
  // let go of exactly these.
  std::erase_if(expected, [&](std::uint64_t s) { return s < log.FirstSequence(); });
  // Must stop the test on a mismatch, as the loop below would otherwise index past the filter's
  // end.
  ASSERT_EQ(filter.Size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(filter.SequenceAt(i), expected[i]);
}

TEST(RowFilterTest, ABudgetCatchesUpASliceAtATime) {
  DatagramLog log;
  for (int n = 0; n < 1000; ++n) log.Append(Incoming(n, "x"));
  RowFilter filter(RowCriteria{});
  int calls = 0;
  while (!filter.Update(log, 300)) ++calls;
  // The updates reach 300, 600 and 900 rows and return false. The fourth takes the last 100 and
  // returns true, which ends the loop before it is counted.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(filter.Size(), 1000u);
}

TEST(RowFilterTest, AClearedLogLeavesNoMatches) {
  DatagramLog log;
  log.Append(Incoming(1, "x"));
  RowFilter filter(RowCriteria{});
  filter.Update(log);
  log.Clear();
  EXPECT_TRUE(filter.Update(log));
  EXPECT_EQ(filter.Size(), 0u);
  log.Append(Incoming(2, "y"));
  filter.Update(log);
  ASSERT_EQ(filter.Size(), 1u);
  // The row is reached through the filter's own sequence, so the test does not depend on which
  // number the log gives out after a clear.
  EXPECT_EQ(log.Row(filter.SequenceAt(0)).bytes, "y");
}

}  // namespace
}  // namespace capture
