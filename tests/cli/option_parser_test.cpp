// GNU-style options against a table: long and short forms, values attached or apart, unambiguous
// abbreviations, operands anywhere, "--", and getopt's one-line reasons.

#include "cli/option_parser.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace cli {
namespace {

// Runs argument lists through ParseOptions against this one table and checks either what was read
// or the refusal's text. Rows of Accepted and Refused feed two parameterised suites by way of
// Parse, and both look at the Checked result: its content once it holds, its Text() when it does
// not. In the table an empty third field makes the option a flag, and a short letter of 0 leaves
// it with a long form only. The last test checks OptionList's columns against a table of its own.
constexpr std::array kTable{
    OptionSpec{"port", 'p', "PORT", "the port"}, OptionSpec{"echo", 'e', "", "echo back"},
    OptionSpec{"repeat", 'n', "N", "repeats"},   OptionSpec{"raw", 0, "", "raw bytes"},
    OptionSpec{"count", 'c', "N", "count"},
};

Checked<ParsedOptions> Parse(std::vector<std::string> arguments) {
  return ParseOptions(arguments, kTable);
}

struct Accepted {
  const char* name;
  std::vector<std::string> arguments;
  std::string port;  // the value of --port, "" when not given
  bool echo;
  std::vector<std::string> operands;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's raw bytes.
void PrintTo(const Accepted& row, std::ostream* os) { *os << row.name; }

class AcceptedTest : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedTest, ReadsOptionsAndOperands) {
  const Accepted& row = GetParam();
  const auto parsed = Parse(row.arguments);
  // A refusal ends the test here, so the dereferences below run only on a parsed result.
  ASSERT_TRUE(parsed) << parsed.Text();
  EXPECT_EQ(parsed->Value("port"), row.port);
  EXPECT_EQ(parsed->Has("echo"), row.echo);
  EXPECT_EQ(parsed->Operands(), row.operands);
}

// In "-ep9" the flag e takes no value, so reading goes on to p, which takes the rest, "9"; in
// "-ep" nothing is left after p, so it takes the next argument. The lambda's names must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedTest,
    ::testing::Values(
        Accepted{"LongApart", {"--port", "5000"}, "5000", false, {}},
        Accepted{"LongAttached", {"--port=5000"}, "5000", false, {}},
        Accepted{"LongAttachedEmpty", {"--port="}, "", false, {}},
        Accepted{"Abbreviated", {"--po", "7", "--ec"}, "7", true, {}},
        Accepted{"ShortApart", {"-p", "5000"}, "5000", false, {}},
        Accepted{"ShortAttached", {"-p5000"}, "5000", false, {}},
        Accepted{"FlagsBundledWithValueLast", {"-ep", "9"}, "9", true, {}},
        Accepted{"FlagsBundledWithValueAttached", {"-ep9"}, "9", true, {}},
        Accepted{"OperandsAnywhere",
                 {"host", "--echo", "53", "-p", "1", "text"},
                 "1",
                 true,
                 {"host", "53", "text"}},
        Accepted{"LoneDashIsAnOperand", {"-", "--echo"}, "", true, {"-"}},
        Accepted{
            "DoubleDashEndsOptions", {"--echo", "--", "--port", "-x"}, "", true, {"--port", "-x"}},
        Accepted{"ValueMayLookLikeAnOption", {"--port", "--echo"}, "--echo", false, {}},
        Accepted{"LastValueWins", {"-p", "1", "--port=2"}, "2", false, {}}),
    [](const auto& row) { return std::string(row.param.name); });

struct Refused {
  const char* name;
  std::vector<std::string> arguments;
  std::string reason;
};

void PrintTo(const Refused& row, std::ostream* os) { *os << row.name; }

class RefusedTest : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTest, GivesGetoptsReason) {
  const auto parsed = Parse(GetParam().arguments);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.Text(), GetParam().reason);
}

// "--r" begins both repeat and raw, and the reason lists them in table order. In {"-e", "-p"} the
// flag passes and p is refused because no argument follows it.
INSTANTIATE_TEST_SUITE_P(
    Reasons, RefusedTest,
    ::testing::Values(
        Refused{"UnknownLong", {"--bogus"}, "unrecognized option '--bogus'"},
        Refused{"UnknownShort", {"-z"}, "invalid option -- 'z'"},
        Refused{
            "Ambiguous", {"--r"}, "option '--r' is ambiguous; possibilities: '--repeat' '--raw'"},
        Refused{"LongWithoutItsValue", {"--port"}, "option '--port' requires an argument"},
        Refused{"ShortWithoutItsValue", {"-e", "-p"}, "option requires an argument -- 'p'"},
        Refused{"FlagWithAValue", {"--echo=yes"}, "option '--echo' doesn't allow an argument"}),
    [](const auto& row) { return std::string(row.param.name); });

// Both spellings add to one count under the long name, so --echo and -e make 2.
TEST(OptionParserTest, CountsRepeatedOptions) {
  const auto parsed = Parse({"--echo", "-e", "--raw"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Count("echo"), 2);
  EXPECT_EQ(parsed->Count("raw"), 1);
  EXPECT_EQ(parsed->Count("port"), 0);
}

TEST(OptionParserTest, OptionListKeepsTheTextsInOneColumn) {
  constexpr std::array table{
      OptionSpec{"port", 'p', "PORT", "the port"},
      OptionSpec{"raw", 0, "", "first line\nsecond line"},
      OptionSpec{"a-very-long-option-name", 0, "VALUE", "below"},
  };
  // Texts start after 30 characters: "  -p, --port=PORT" has 17 and gets 13 spaces, while the last
  // option's 37 push its text onto the next line.
  EXPECT_EQ(OptionList(table),
            "  -p, --port=PORT             the port\n"
            "      --raw                   first line\n"
            "                              second line\n"
            "      --a-very-long-option-name=VALUE\n"
            "                              below\n");
}

}  // namespace
}  // namespace cli
