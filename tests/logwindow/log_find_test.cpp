// What the find boxes of the log window ask for, and the rows the log window shows of the log as
// the log changes: rows that leave the ring, new rows, and a filter that catches up.

#include "logwindow/log_find.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/log_fixture.h"
#include "capture/row_text.h"
#include "logwindow/log_rows.h"
#include "logwindow/log_status.h"

namespace logwindow {
namespace {

using capture::testing_rows::Incoming;
using capture::testing_rows::Outgoing;
using capture::testing_rows::Peer;

// --- The find boxes ----------------------------------------------------------------------------

struct PeerCase {
  const char* name;
  const char* text;
  // Empty where the text must be refused. Text always carries a port, so an address given without
  // one reads as port 0.
  std::optional<std::string> parsed;  // NetAddress::Text of the result
};

class PeerTextTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerTextTest, ReadsAnAddressWithOrWithoutItsPort) {
  const auto peer = ParsePeer(GetParam().text);
  // Fatal on purpose: a disagreement stops here, before the expected value is dereferenced below.
  ASSERT_EQ(peer.has_value(), GetParam().parsed.has_value());
  if (peer) {
    EXPECT_EQ(peer->Text(), *GetParam().parsed);
  }
}

// Blanks around the text are ignored. A bare ::1 is all address, so an IPv6 port needs the
// brackets. 65536 is one past the largest 16-bit port, and a host name is refused rather than
// looked up.
INSTANTIATE_TEST_SUITE_P(Texts, PeerTextTest,
                         ::testing::Values(PeerCase{"Ipv4", "10.0.0.1", "10.0.0.1:0"},
                                           PeerCase{"Ipv4WithPort", " 10.0.0.1:5000 ",
                                                    "10.0.0.1:5000"},
                                           PeerCase{"Ipv6", "::1", "[::1]:0"},
                                           PeerCase{"Ipv6WithPort", "[::1]:7", "[::1]:7"},
                                           PeerCase{"Ipv6InBrackets", "[fe80::1]", "[fe80::1]:0"},
                                           PeerCase{"PortTooLarge", "10.0.0.1:65536", std::nullopt},
                                           PeerCase{"PortNotANumber", "10.0.0.1:x", std::nullopt},
                                           PeerCase{"HostName", "localhost", std::nullopt},
                                           PeerCase{"OpenBracket", "[::1", std::nullopt}),
                         [](const auto& row) { return std::string(row.param.name); });

// An empty input is no filter at all, unlike an input with a problem, which filters and matches
// nothing.
TEST(ChooseRowsTest, NothingAskedShowsEveryRow) {
  const FindChoice choice = ChooseRows(FindInput{});
  EXPECT_FALSE(choice.filtering);
}

TEST(ChooseRowsTest, TextHexPeerAndDirectionMakeOneFilter) {
  // In order: the find text, whether it is hex, the peer box, then the In and Out ticks. With only
  // Out ticked the filter gets a direction.
  FindInput input{"de ad", true, "10.0.0.2", false, true};
  const FindChoice choice = ChooseRows(input);
  ASSERT_TRUE(choice.filtering && choice.criteria);
  EXPECT_EQ(choice.criteria->bytes, "\xde\xad");
  EXPECT_EQ(choice.criteria->letterCase, capture::LetterCase::kMatch);
  // Port 0 in the criteria is what an address without a port leaves there.
  EXPECT_EQ(choice.criteria->peer, Peer(2, 0));
  EXPECT_EQ(choice.criteria->direction, capture::Direction::kOut);
  // The same text without the hex tick is searched as five literal characters, blank included, and
  // letter case no longer counts; hex bytes must match exactly.
  input.hex = false;
  EXPECT_EQ(ChooseRows(input).criteria->letterCase, capture::LetterCase::kIgnore);
  EXPECT_EQ(ChooseRows(input).criteria->bytes, "de ad");
}

// The Peer box's forms: a port alone, an address, a prefix, a bracketed IPv6 address with its
// port; and the find box's terms beside the boxes.
struct PeerBoxCase {
  const char* name;
  FindInput input;
  // Sequence numbers of the matching rows, which are the indexes into the peers array of the test,
  // from 0.
  std::vector<std::uint64_t> rows;
};

class PeerBoxTest : public ::testing::TestWithParam<PeerBoxCase> {};

// Appends one incoming row for each peer and asks the criteria about every row directly, so the
// expected lists depend on the matching alone and not on LogRows.
TEST_P(PeerBoxTest, ShowsTheRowsOfThePeersAskedFor) {
  capture::DatagramLog log;
  const std::pair<const char*, std::uint16_t> peers[] = {
      {"127.0.0.1", 40004}, {"127.0.0.1", 40005}, {"::1", 40004}, {"10.1.2.3", 40004}};
  for (const auto& [host, port] : peers) {
    capture::NewDatagram row = Incoming(1, "datagram");
    // Replaces the peer the fixture gave the row. The dereference relies on every host in the
    // array being a valid numeric address.
    row.peer = *udp::NetAddress::ParseHost(host, port);
    log.Append(row);
  }
  const FindChoice choice = ChooseRows(GetParam().input);
  // Without criteria the loop below would dereference an empty optional; the problem text tells
  // which input was refused.
  ASSERT_TRUE(choice.criteria) << choice.problem;
  std::vector<std::uint64_t> found;
  for (std::uint64_t s = 0; s < log.EndSequence(); ++s) {
    if (choice.criteria->Matches(log.Row(s))) found.push_back(s);
  }
  EXPECT_EQ(found, GetParam().rows);
}

// Row 1 alone has port 40005, so port 40004 finds 0, 2 and 3 whatever the address family. In the
// last case the sixth value turns the find text into terms: the prefix, the length of 8
// ("datagram") and the port from the box must all hold, which leaves row 3.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PeerBoxTest,
    ::testing::Values(PeerBoxCase{"PortAlone", {"", false, "40004"}, {0, 2, 3}},
                      PeerBoxCase{"ColonPort", {"", false, ":40004"}, {0, 2, 3}},
                      PeerBoxCase{"Address", {"", false, "127.0.0.1"}, {0, 1}},
                      PeerBoxCase{"AddressAndPort", {"", false, "127.0.0.1:40005"}, {1}},
                      PeerBoxCase{"Prefix", {"", false, "127.0.0.0/8"}, {0, 1}},
                      PeerBoxCase{"Ipv6Prefix", {"", false, "::1/128"}, {2}},
                      PeerBoxCase{"BracketedWithPort", {"", false, "[::1]:40004"}, {2}},
                      PeerBoxCase{"TermsAndBox",
                                  {"peer:10.0.0.0/8 len=8", false, "40004", true, true, true},
                                  {3}}),
    [](const auto& row) { return std::string(row.param.name); });

struct ProblemCase {
  const char* name;
  FindInput input;
  const char* problem;
};

class FindProblemTest : public ::testing::TestWithParam<ProblemCase> {};

// Filtering stays on without criteria, so a mistyped input shows no rows instead of falling back
// to all of them.
TEST_P(FindProblemTest, InputThatCannotMatchShowsNothingAndSaysWhy) {
  const FindChoice choice = ChooseRows(GetParam().input);
  EXPECT_TRUE(choice.filtering);
  EXPECT_FALSE(choice.criteria.has_value());
  EXPECT_EQ(choice.problem, GetParam().problem);
}

// Three hex digits leave one without its pair. 70000 is all digits, so it is reported as a port
// out of range and not as a bad address. The term "out" is valid by itself but contradicts the
// ticks, where only In is set.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FindProblemTest,
    ::testing::Values(
        ProblemCase{"OddHexDigits", {"abc", true, "", true, true}, "Find: hex digits in pairs"},
        ProblemCase{"NotHex", {"zz", true, "", true, true}, "Find: hex digits in pairs"},
        ProblemCase{"BadPeer",
                    {"", false, "somewhere", true, true},
                    "Peer: 'somewhere' is not an address, a port or a prefix"},
        ProblemCase{
            "PeerPortTooLarge", {"", false, "70000", true, true}, "Peer: port 70000 is over 65535"},
        ProblemCase{
            "MisspeltTerm", {"lenn>5", false, "", true, true, true}, "Find: unknown term 'lenn>5'"},
        ProblemCase{"TermsAgainstTheBoxes",
                    {"out", false, "", true, false, true},
                    "Find asks for out, only In is ticked"},
        ProblemCase{"NoDirection", {"", false, "", false, false}, "Neither in nor out"}),
    [](const auto& row) { return std::string(row.param.name); });

// --- The rows shown --------------------------------------------------------------------------

class LogRowsTest : public ::testing::Test {
 protected:
  // Must be declared before rows, which is constructed from it. The smallest ring, 1,000 rows,
  // lets the tests overflow it quickly.
  capture::DatagramLog log{capture::kFewestRowsKept};
  LogRows rows{log};

  // Each row gets a time one later than the row before, also across calls, so the log is always
  // filled in time order.
  void Add(int count, const std::string& bytes = "x", bool out = false) {
    for (int i = 0; i < count; ++i) {
      log.Append(out ? Outgoing(++time, bytes) : Incoming(++time, bytes));
    }
  }
  std::int64_t time = 0;
};

TEST_F(LogRowsTest, EveryRowNewRowsAtTheBackAndRowsGoneAtTheFront) {
  Add(10);
  // The argument is how many log rows one call may look at; SIZE_MAX lets it finish in one go.
  RowsMoved moved = rows.Sync(SIZE_MAX);
  EXPECT_EQ(moved.removed, 0);
  EXPECT_EQ(moved.added, 10);
  EXPECT_EQ(rows.Count(), 10);
  Add(995);  // the ring of 1,000 lets the oldest five go
  moved = rows.Sync(SIZE_MAX);
  EXPECT_EQ(moved.removed, 5);
  EXPECT_EQ(moved.added, 995);
  // 1,005 rows were appended and 1,000 are kept, so sequences 0 to 4 are gone and the first row
  // shown is 5.
  EXPECT_EQ(rows.SequenceAt(0), 5u);
  EXPECT_EQ(rows.CellText(999, static_cast<int>(LogColumn::kData)), "x");
}

// The rows shown change only at Sync, while the log moves on at once. Ten more datagrams push out
// sequences 0 to 9, so index 0 has nothing behind it and must give an empty text, while index 10
// still finds its row.
TEST_F(LogRowsTest, ARowThatLeftSinceTheLastSyncShowsEmpty) {
  Add(1000);
  rows.Sync(SIZE_MAX);
  Add(10);
  EXPECT_EQ(rows.SequenceAt(0), std::nullopt);
  EXPECT_EQ(rows.CellText(0, static_cast<int>(LogColumn::kLength)), "");
  EXPECT_EQ(rows.CellText(10, static_cast<int>(LogColumn::kLength)), "1");
}

// The counts are in terms of the rows shown before: all 20 go, though the log never overflowed,
// and the three appended after the clear are new.
TEST_F(LogRowsTest, AClearedLogTakesEveryRow) {
  Add(20);
  rows.Sync(SIZE_MAX);
  log.Clear();
  Add(3);
  const RowsMoved moved = rows.Sync(SIZE_MAX);
  EXPECT_EQ(moved.removed, 20);
  EXPECT_EQ(moved.added, 3);
}

// 1,200 rows are appended and 1,000 kept, half of them matches. A budget of 500 counts rows looked
// at, not rows found, so the first call adds 250 and the second brings the total to 500. The
// filter text in capitals also shows that Text ignores case.
TEST_F(LogRowsTest, AFilterShowsItsMatchesAndCatchesUpABudgetAtATime) {
  for (int i = 0; i < 600; ++i) {
    Add(1, "match");
    Add(1, "other");
  }
  rows.Filter(capture::RowCriteria::Text("MATCH"));
  RowsMoved moved = rows.Sync(500);
  EXPECT_FALSE(rows.CaughtUp());
  EXPECT_EQ(moved.added, 250);
  moved = rows.Sync(SIZE_MAX);
  EXPECT_TRUE(rows.CaughtUp());
  EXPECT_EQ(rows.Count(), 500);  // of the 1,000 kept
  // Twenty more rows push out twenty; ten of each kind.
  for (int i = 0; i < 10; ++i) {
    Add(1, "match");
    Add(1, "other");
  }
  moved = rows.Sync(SIZE_MAX);
  EXPECT_EQ(moved.removed, 10);
  EXPECT_EQ(moved.added, 10);
  // The newest row in the log is "other", so the last row shown is the match before it.
  EXPECT_EQ(rows.CellText(rows.Count() - 1, static_cast<int>(LogColumn::kData)), "match");
}

TEST_F(LogRowsTest, CellTextsOfARow) {
  // The length is given because the text holds a zero byte, where a plain literal would end.
  const std::string bytes("a\0\r", 3);  // the new datagram only views its bytes
  capture::NewDatagram sent = Outgoing(1'766'386'056'662'123'456, bytes, 2, 80);
  sent.status = capture::RowStatus::kFailed;
  sent.code = 10065;
  log.Append(sent);
  rows.Sync(SIZE_MAX);
  std::vector<std::string> cells;
  for (int c = 0; c < kLogColumns; ++c) cells.push_back(rows.CellText(0, c));
  EXPECT_EQ(cells[1], "out");
  EXPECT_EQ(cells[2], "10.0.0.2:80");
  EXPECT_EQ(cells[3], "3");
  EXPECT_EQ(cells[4], "failed 10065");
  EXPECT_EQ(cells[5], "a\\x00\\r");
  EXPECT_EQ(cells[0].size(), 15u);  // hh:mm:ss.uuuuuu, local
  // The hour depends on the time zone of the machine, so only the length and the fraction are
  // checked. The fraction is cut to microseconds: .662123456 becomes .662123.
  EXPECT_EQ(cells[0].substr(8), ".662123");
}

TEST_F(LogRowsTest, TheDataColumnEscapesTheBytesThatShowAsNothing) {
  // The five bytes Windows-1252 leaves undefined, the no-break space and the soft hyphen, and
  // control bytes: on screen every escape in capitals; only the screen escapes 0xA0 and 0xAD,
  // and the texts of files and of pellow-cli keep their lowercase escapes.
  const std::string bytes("a\x81\x8d\x8f\x90\x9d\xa0\xad\xe9\x1b\x7f\t");
  Add(1, bytes);
  rows.Sync(SIZE_MAX);
  EXPECT_EQ(rows.CellText(0, static_cast<int>(LogColumn::kData)),
            "a\\x81\\x8D\\x8F\\x90\\x9D\\xA0\\xAD\xe9\\x1B\\x7F\\t");
  EXPECT_EQ(capture::EscapedLine(bytes), "a\\x81\\x8d\\x8f\\x90\\x9d\xa0\xad\xe9\\x1b\\x7f\\t");
}

TEST_F(LogRowsTest, ALongRowShowsItsFirstBytesAndAnEllipsis) {
  const std::string long_(2048, 'a');
  Add(1, long_);
  rows.Sync(SIZE_MAX);
  // 0x85 is the ellipsis in Windows-1252, a single byte added after the kShownRowBytes bytes
  // shown.
  EXPECT_EQ(rows.CellText(0, static_cast<int>(LogColumn::kData)),
            std::string(kShownRowBytes, 'a') + "\x85");
}

TEST(LogStatusTest, CountsRateAndWhatIsShown) {
  StatusFacts facts;
  // Kept, aged out and seen, in that order: 1,000 and 234,567 add up to 235,567.
  facts.counts = {1000, 234567, 235567};
  facts.rowsKept = 1000;
  facts.rate = {100'000.4, 6'400'000};
  EXPECT_EQ(StatusText(facts, text::RegionalSettings::UsEnglish()),
            "Kept: 1,000 of 1,000  Aged out: 234,567  Seen: 235,567  Rate: 100,000 datagrams/s, "
            "6,400,000 bytes/s  Following");
  facts.filtering = true;
  facts.shown = 12;
  // Adds "(searching)" after the number shown, as that number may still grow.
  facts.caughtUp = false;
  facts.following = false;
  // The digits are grouped with the separator of the settings passed in, here a dot.
  EXPECT_EQ(StatusText(facts, text::RegionalSettings{",", ".", ".", ":"}),
            "Shown: 12 (searching)  Kept: 1.000 of 1.000  Aged out: 234.567  Seen: 235.567  Rate: "
            "100.000 datagrams/s, 6.400.000 bytes/s  Paused (End follows)");
  // The reach goes last, after the following or paused part.
  facts.reach = "Broadcast  Group: ff12::1";
  EXPECT_TRUE(StatusText(facts, text::RegionalSettings::UsEnglish())
                  .ends_with("  Paused (End follows)  Broadcast  Group: ff12::1"));
}

struct LossCase {
  const char* name;
  // Kept, aged out, seen, dropped by the log, dropped by the system.
  capture::LogCounts counts;
  bool memoryFull;
  // Only the start is compared, since the rate and what follows it are the same for every case.
  const char* begins;
};

class LogStatusLosses : public testing::TestWithParam<LossCase> {};

TEST_P(LogStatusLosses, EachLossIsNamedApartOnceItIsNotZero) {
  StatusFacts facts;
  facts.counts = GetParam().counts;
  facts.rowsKept = 100'000;
  facts.memoryFull = GetParam().memoryFull;
  // Set in every case, but it shows only when memoryFull is true, where "(memory full at 512 MB)"
  // takes the place of "of 100,000".
  facts.memoryKeptMb = 512;
  EXPECT_TRUE(StatusText(facts, text::RegionalSettings::UsEnglish()).starts_with(GetParam().begins))
      << StatusText(facts, text::RegionalSettings::UsEnglish());
}

// A loss of zero has no entry at all: in the first case "Seen" follows "Kept" directly. The last
// case fixes the order when all three are present: aged out, by the log, by the system.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogStatusLosses,
    testing::Values(
        LossCase{"none", {5, 0, 5, 0, 0}, false, "Kept: 5 of 100,000  Seen: 5  Rate: "},
        LossCase{"aged_out", {5, 7, 12, 0, 0}, false, "Kept: 5 of 100,000  Aged out: 7  Seen: 12"},
        LossCase{"by_the_log",
                 {5, 0, 5, 1234, 0},
                 false,
                 "Kept: 5 of 100,000  Dropped by the log: 1,234  Seen: 5"},
        LossCase{"by_the_system",
                 {5, 0, 5, 0, 99744},
                 false,
                 "Kept: 5 of 100,000  Dropped by the system: 99,744  Seen: 5"},
        LossCase{"all_three_and_memory_full",
                 {5, 1, 6, 2, 3},
                 true,
                 "Kept: 5 (memory full at 512 MB)  Aged out: 1  Dropped by the log: 2  Dropped by "
                 "the system: 3  Seen: 6"}),
    [](const testing::TestParamInfo<LossCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace logwindow
