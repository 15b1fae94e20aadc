/*
 * Checks the two readers of probe targets: one takes a single host:port operand, the other a whole
 * text with one target a line. Each returns a variant that holds either the parsed result or a
 * text with the reason for refusal, so the tests first assert which alternative is there and only
 * then read it. Tables of cases cover the accepted and refused forms; the last test reads a real
 * example file from disk.
 */
#include "agent/target_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

namespace agent {
namespace {

struct OperandCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores.
  const char* name;
  const char* text;
  const char* host;  // nullptr: refused
  std::uint16_t port;
  // An operand has no name of its own, so the expected one is its host and port, with an IPv6 host
  // in brackets.
  const char* targetName;
};

class TargetOperandTest : public ::testing::TestWithParam<OperandCase> {};

TEST_P(TargetOperandTest, ReadsHostAndPortOrRefuses) {
  const OperandCase& row = GetParam();
  const auto parsed = ParseTargetOperand(row.text);
  if (row.host == nullptr) {
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_NE(std::get<std::string>(parsed).find(row.text), std::string::npos)
        << "the reason names what was given";
    return;
  }
  // The streamed std::get runs only when the assertion fails; on success it would throw, as the
  // variant then holds no string.
  ASSERT_TRUE(std::holds_alternative<TargetSpec>(parsed)) << std::get<std::string>(parsed);
  const TargetSpec& target = std::get<TargetSpec>(parsed);
  EXPECT_EQ(target.host, row.host);
  EXPECT_EQ(target.port, row.port);
  EXPECT_EQ(target.name, row.targetName);
}

// An IPv6 host needs brackets: in "::1:5000" the port cannot be told from the address. Ports 0 and
// 65536 lie just outside the accepted range of 1 to 65535.
INSTANTIATE_TEST_SUITE_P(
    Operands, TargetOperandTest,
    ::testing::Values(OperandCase{"ipv4", "127.0.0.1:5000", "127.0.0.1", 5000, "127.0.0.1:5000"},
                      OperandCase{"name", "db1.example:7", "db1.example", 7, "db1.example:7"},
                      OperandCase{"ipv6", "[::1]:5000", "::1", 5000, "[::1]:5000"},
                      OperandCase{"ipv6_zone", "[fe80::1%eth0]:9", "fe80::1%eth0", 9,
                                  "[fe80::1%eth0]:9"},
                      OperandCase{"ipv6_bare", "::1:5000", nullptr, 0, nullptr},
                      OperandCase{"no_port", "127.0.0.1", nullptr, 0, nullptr},
                      OperandCase{"port_zero", "127.0.0.1:0", nullptr, 0, nullptr},
                      OperandCase{"port_too_big", "127.0.0.1:65536", nullptr, 0, nullptr},
                      OperandCase{"port_not_number", "127.0.0.1:x1", nullptr, 0, nullptr},
                      OperandCase{"no_host", ":5000", nullptr, 0, nullptr},
                      OperandCase{"bracket_no_port", "[::1]", nullptr, 0, nullptr}),
    [](const auto& row) { return std::string(row.param.name); });

// Covers a CRLF ending, leading blanks, a comment after a name and a line without a name, which
// gets "[::1]:5000". Comment and blank lines add no target, and the order of the lines is kept.
TEST(TargetsTextTest, ReadsLinesWithNamesCommentsAndBlanks) {
  const auto parsed = ParseTargetsText(
      "# the uplinks\n"
      "\n"
      "10.0.0.1:7   core-a   # the first\r\n"
      "  [::1]:5000\n"
      "db1:862 db1\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<TargetSpec>>(parsed))
      << std::get<std::string>(parsed);
  const std::vector<TargetSpec> expected{
      {"10.0.0.1", 7, "core-a"}, {"::1", 5000, "[::1]:5000"}, {"db1", 862, "db1"}};
  EXPECT_EQ(std::get<std::vector<TargetSpec>>(parsed), expected);
}

struct FileFaultCase {
  const char* name;
  const char* text;
  const char* reason;  // a part of it
};

class TargetsTextFaultTest : public ::testing::TestWithParam<FileFaultCase> {};

TEST_P(TargetsTextFaultTest, NamesTheLineAndTheFault) {
  const auto parsed = ParseTargetsText(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  EXPECT_NE(std::get<std::string>(parsed).find(GetParam().reason), std::string::npos)
      << std::get<std::string>(parsed);
}

// The same host and port under two names is a fault, and so is one name for two places.
INSTANTIATE_TEST_SUITE_P(
    Faults, TargetsTextFaultTest,
    ::testing::Values(
        FileFaultCase{"bad_port", "a:1\nb:99999\n", "line 2: 'b:99999' has no valid port"},
        FileFaultCase{"two_words", "a:1 x y\n", "line 1: the name must be one word"},
        FileFaultCase{"control_byte", "a:1 x\x1b[2J\n", "line 1: the name must be one word"},
        FileFaultCase{"same_place", "a:1 x\na:1 y\n", "a:1 is listed twice"},
        FileFaultCase{"same_name", "a:1 x\nb:1 x\n", "the name 'x' is used twice"},
        FileFaultCase{"long_name",
                      "a:1 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                      "xxxxxxxxxx\n",
                      "longer than 128"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TargetsTextTest, AFileOfMoreTargetsThanAnAgentHoldsIsRefused) {
  std::string text;
  for (std::size_t i = 0; i <= kMaxTargets; ++i) {
    text += "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ":7\n";
  }
  const auto parsed = ParseTargetsText(text);
  ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
  EXPECT_EQ(std::get<std::string>(parsed), "line " + std::to_string(kMaxTargets + 1) +
                                               ": more than " + std::to_string(kMaxTargets) +
                                               " targets");
}

// A text with no targets is a valid, empty list, not a fault.
TEST(TargetsTextTest, AnEmptyFileHasNoTargets) {
  const auto parsed = ParseTargetsText("# nothing yet\n\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<TargetSpec>>(parsed));
  EXPECT_TRUE(std::get<std::vector<TargetSpec>>(parsed).empty());
}

}  // namespace
}  // namespace agent

namespace agent {
namespace {

TEST(TargetsTextTest, ThePackagesExampleFileReads) {
  std::ifstream file(PELLOW_EXAMPLE_TARGETS, std::ios::binary);
  ASSERT_TRUE(file) << PELLOW_EXAMPLE_TARGETS;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto parsed = ParseTargetsText(text);
  ASSERT_TRUE(std::holds_alternative<std::vector<TargetSpec>>(parsed))
      << std::get<std::string>(parsed);
  const auto& targets = std::get<std::vector<TargetSpec>>(parsed);
  // Stops the test on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(targets.size(), 4u);
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(targets[2], (TargetSpec{"2001:db8::1", 5000, "branch-office"}));
  EXPECT_EQ(targets[3].name, "edge.example.org:5000");
}

}  // namespace
}  // namespace agent
