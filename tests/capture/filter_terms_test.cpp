// The filter language over a table of rows, the peer forms it takes, and the reasons it gives
// for a filter it cannot read.

#include "capture/filter_terms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/log_fixture.h"

namespace capture {
namespace {

using testing_rows::Incoming;
using testing_rows::Outgoing;

// Runs filter texts over six fixed log rows and checks which rows match. SetUp appends the rows in
// order, so the numbers in each MatchCase are sequence numbers from 0. ParseFilterTerms turns the
// text into criteria, and Matches is asked about every row the log keeps. ProblemCase texts need
// no log: they must give no criteria and one exact message. The peers come from Host, which
// dereferences the parsed address unchecked and so takes only well-formed literals.
udp::NetAddress Host(const char* text, std::uint16_t port) {
  return *udp::NetAddress::ParseHost(text, port);
}

// One row of each kind the terms tell apart.
class FilterTermsTest : public testing::Test {
 protected:
  DatagramLog log;
  const std::string control{"\x0a\x0b\x0c"};
  const std::string big = std::string(2048, 'B');
  void SetUp() override {
    // Rows 0 and 1 share an address, and rows 0 and 2 share a port, so a filter that mixed the two
    // up would pick the wrong rows.
    NewDatagram row = Incoming(1, "Hello World", 1, 40004);
    row.peer = Host("127.0.0.1", 40004);
    log.Append(row);  // 0
    row = Outgoing(2, "hello again");
    row.peer = Host("127.0.0.1", 40005);
    log.Append(row);  // 1
    row = Incoming(3, control);
    row.peer = Host("::1", 40004);
    log.Append(row);  // 2
    row = Incoming(4, big);
    // Incoming took the length from the 2048 bytes given; the real length is set afterwards, so
    // len> sees 3000.
    row.length = 3000;
    row.status = RowStatus::kTooLong;
    row.peer = Host("192.168.1.20", 5000);
    log.Append(row);  // 3
    // The new row from Outgoing also clears the status and length left by row 3. Its text holds
    // "in" with quotes around it, which separates a search for that text from the bare direction
    // word: in must not match this outgoing row.
    row = Outgoing(5, "say \"in\" here");
    row.status = RowStatus::kFailed;
    row.code = 10065;
    row.peer = Host("fe80::1", 7);
    log.Append(row);  // 4
    row = Incoming(6, "mapped");
    row.peer = Host("::ffff:127.0.0.9", 6000);
    log.Append(row);  // 5
  }
};

struct MatchCase {
  const char* name;
  const char* filter;
  std::vector<std::uint64_t> rows;
};

// googletest finds this by argument lookup and prints the name; without it a failing case would be
// shown as raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter, as FilterTermsTest already derives from
// testing::Test.
class FilterMatchTest : public FilterTermsTest, public testing::WithParamInterface<MatchCase> {};

TEST_P(FilterMatchTest, EveryTermMustHold) {
  const FilterParse parse = ParseFilterTerms(GetParam().filter);
  // Stops here with the parser's message, since the loop below dereferences criteria.
  ASSERT_TRUE(parse.criteria) << parse.problem;
  std::vector<std::uint64_t> found;
  // EndSequence is one past the last row. Rows are found in ascending order, so a case must list
  // its numbers that way too.
  for (std::uint64_t s = log.FirstSequence(); s < log.EndSequence(); ++s) {
    if (parse.criteria->Matches(log.Row(s))) found.push_back(s);
  }
  EXPECT_EQ(found, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Table, FilterMatchTest,
                         testing::ValuesIn(std::vector<MatchCase>{
                             {"Nothing", "", {0, 1, 2, 3, 4, 5}},
                             {"BareWord", "hello", {0, 1}},
                             {"TwoWordsBothHeld", "hello world", {0}},
                             {"QuotedText", "\"o W\"", {0}},
                             {"QuoteInsideQuotes", "\"\"\"in\"\"\"", {4}},
                             {"In", "in", {0, 2, 3, 5}},
                             {"OutInCapitals", "OUT", {1, 4}},
                             {"LengthOver", "len>11", {3, 4}},
                             {"LengthUnder", "len<6", {2}},
                             {"LengthIs", "LEN=11", {0, 1}},
                             {"LengthRange", "len>3 len<12", {0, 1, 5}},
                             {"StatusOk", "status:ok", {0, 1, 2, 5}},
                             {"StatusDropped", "status:Dropped", {3}},
                             {"StatusFailed", "status:failed", {4}},
                             {"Hex", "hex:0a0b", {2}},
                             {"HexWithText", "hex:6c6c hello in", {0}},
                             {"PeerPort", "peer:40004", {0, 2}},
                             {"PeerColonPort", "peer::40004", {0, 2}},
                             {"PeerAddress", "peer:127.0.0.1", {0, 1}},
                             {"PeerAddressAndPort", "peer:127.0.0.1:40005", {1}},
                             {"PeerPrefix", "peer:127.0.0.0/8", {0, 1, 5}},
                             {"PeerPrefixNotOnAByte", "peer:192.168.0.0/23", {3}},
                             {"PeerIpv6Prefix", "peer:::1/128", {2}},
                             {"PeerBracketedWithPort", "peer:[::1]:40004", {2}},
                             {"PeerLinkLocalPrefix", "peer:fe80::/10", {4}},
                             {"PeerMappedAsIpv4", "peer:127.0.0.9", {5}},
                             {"PeerPortOfOneAddressOnly", "peer:127.0.0.1:4", {}},
                             {"TwoPeersBothHeld", "peer:127.0.0.0/8 peer:40004", {0}},
                         }),
                         [](const testing::TestParamInfo<MatchCase>& row) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and hold only letters, digits and underscores.
                           return row.param.name;
                         });

struct ProblemCase {
  const char* name;
  const char* filter;
  const char* problem;
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class FilterProblemTest : public testing::TestWithParam<ProblemCase> {};

TEST_P(FilterProblemTest, SaysWhyItCannotBeRead) {
  const FilterParse parse = ParseFilterTerms(GetParam().filter);
  EXPECT_FALSE(parse.criteria);
  // The empty flag is for a blank filter; a filter that cannot be read must not pass for one.
  EXPECT_FALSE(parse.empty);
  EXPECT_EQ(parse.problem, GetParam().problem);
}

// One bad term spoils the whole filter, even after a good one such as hello, and the message
// quotes the term at fault. For in out that is the second term, where the contradiction appears.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterProblemTest,
    testing::ValuesIn(std::vector<ProblemCase>{
        {"Misspelt", "hello lenn>5", "unknown term 'lenn>5'"},
        {"UnknownKeyword", "size:5", "unknown term 'size:5'"},
        {"LengthNotANumber", "len>x", "a length is a whole number: 'len>x'"},
        {"UnknownStatus", "status:lost", "status is ok, dropped or failed: 'status:lost'"},
        {"OddHex", "hex:abc", "hex digits in pairs: 'hex:abc'"},
        {"InAndOut", "in out", "'in' and 'out' together match nothing: 'out'"},
        {"OpenQuote", "\"hello", "a quote is not closed"},
        {"PeerNotAnAddress", "peer:somewhere",
         "peer: 'somewhere' is not an address, a port or a prefix"},
        {"PeerPortTooLarge", "peer:70000", "peer: port 70000 is over 65535"},
        {"PeerBadPort", "peer:127.0.0.1:x", "peer: '127.0.0.1:x' has no port after ':'"},
        {"PeerPrefixTooLong", "peer:10.0.0.0/33", "peer: prefix /33 is longer than 32 bits"},
        {"PeerOpenBracket", "peer:[::1", "peer: '[::1' has no ']'"},
        {"PeerEmpty", "peer:", "peer: an address, a port or a prefix"},
    }),
    [](const testing::TestParamInfo<ProblemCase>& row) { return row.param.name; });

// With kHex the bare word 0a0b becomes two bytes instead of four characters, while keyword terms
// read as before. The bound in longest is inclusive, so len<4 is stored as 3. Spaces alone count
// as an empty filter.
TEST(FilterTermsHexTest, BareWordsAreHexWhenAsked) {
  const FilterParse parse = ParseFilterTerms("0a0b len<4", BareWords::kHex);
  ASSERT_TRUE(parse.criteria);
  EXPECT_EQ(parse.criteria->bytes, "\x0a\x0b");
  EXPECT_EQ(parse.criteria->longest, 3u);
  EXPECT_EQ(ParseFilterTerms("zz", BareWords::kHex).problem, "hex digits in pairs: 'zz'");
  EXPECT_TRUE(ParseFilterTerms("   ").empty);
}

}  // namespace
}  // namespace capture
