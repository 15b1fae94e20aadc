// Operand and option values read strictly: durations with units, ports, counts, decimals and
// hex bytes, each refused with a reason that names what it was given for; command-line text
// converted to Windows-1252 unless sent raw.

#include "cli/argument_values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "cli/duration.h"

namespace cli {
namespace {

using std::chrono::nanoseconds;

// Zero is a valid duration, so a refusal is marked by a negative count instead.
struct DurationRow {
  const char* name;
  const char* text;
  std::int64_t nanoseconds;  // -1: refused
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DurationRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const DurationRow& row, std::ostream* os) { *os << row.name; }

class DurationTest : public ::testing::TestWithParam<DurationRow> {};

// A refusal is compared to the whole message, so a change to its wording or to the units it lists
// has to be made here too.
TEST_P(DurationTest, ReadsNumberAndUnit) {
  const auto parsed = ParseDuration(GetParam().text, "--wait");
  if (GetParam().nanoseconds < 0) {
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.Text(), "invalid duration '" + std::string(GetParam().text) +
                                 "' for --wait (a number and a unit: 500ms, 3s, 2m; a bare "
                                 "number is seconds)");
    return;
  }
  ASSERT_TRUE(parsed) << parsed.Text();
  EXPECT_EQ(parsed->count(), GetParam().nanoseconds);
}

// Digits past the nanosecond are cut, not rounded: 0.0000000019 s is 1.9 ns and gives 1. 9000h is
// 375 days; its nanoseconds would fit in 64 bits, so that row tests a limit on the length, while
// the 23-digit number tests one too large for 64 bits. A blank before the unit is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, DurationTest,
    ::testing::Values(DurationRow{"BareIsSeconds", "3", 3'000'000'000},
                      DurationRow{"Milliseconds", "500ms", 500'000'000},
                      DurationRow{"Microseconds", "250us", 250'000},
                      DurationRow{"Nanoseconds", "7ns", 7},
                      DurationRow{"DecimalSeconds", "1.5s", 1'500'000'000},
                      DurationRow{"DecimalExactToTheNanosecond", "0.000000001s", 1},
                      DurationRow{"DigitsPastTheNanosecondDropped", "0.0000000019", 1},
                      DurationRow{"FractionOnly", ".25", 250'000'000},
                      DurationRow{"Minutes", "2m", 120'000'000'000},
                      DurationRow{"MinutesLong", "1.5min", 90'000'000'000},
                      DurationRow{"Hours", "1h", 3'600'000'000'000}, DurationRow{"Zero", "0", 0},
                      DurationRow{"Empty", "", -1}, DurationRow{"UnitOnly", "ms", -1},
                      DurationRow{"Negative", "-1s", -1}, DurationRow{"UnknownUnit", "3d", -1},
                      DurationRow{"BlankBeforeUnit", "3 s", -1},
                      DurationRow{"TwoPoints", "1.2.3", -1},
                      DurationRow{"BeyondAYear", "9000h", -1},
                      DurationRow{"HugeNumber", "99999999999999999999999", -1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(DurationTest, SecondsTextHasThreeDecimals) {
  EXPECT_EQ(SecondsText(nanoseconds(1'500'000'000)), "1.500 s");
  EXPECT_EQ(SecondsText(nanoseconds(0)), "0.000 s");
}

// 65536 and 70000 would wrap to 0 and 4464 in 16 bits, so the range has to be checked before the
// value is narrowed. The sign, blank, suffix and hex rows rule out the leniency of strtol.
TEST(PortTest, TakesOneTo65535) {
  EXPECT_EQ(*ParsePort("1", "PORT"), 1);
  EXPECT_EQ(*ParsePort("65535", "PORT"), 65535);
  for (const char* bad : {"0", "65536", "70000", "-1", "+5", " 5", "5x", "", "0x10"}) {
    const auto parsed = ParsePort(bad, "PORT");
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.Text(),
              "invalid port '" + std::string(bad) + "' for PORT (ports are 1 to 65535)");
  }
}

// The largest count is 2^63 - 1. One more would still fit an unsigned 64-bit number but is
// refused, as zero is.
TEST(CountTest, TakesWholeNumbersFromOne) {
  EXPECT_EQ(*ParseCount("1", "--count"), 1u);
  EXPECT_EQ(*ParseCount("9223372036854775807", "--count"), 9223372036854775807u);
  for (const char* bad : {"0", "-3", "1.5", "9223372036854775808", "abc", ""}) {
    const auto parsed = ParseCount(bad, "--count");
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.Text(),
              "invalid number '" + std::string(bad) + "' for --count (a whole number from 1)");
  }
}

// strtod would take "1e3", "inf" and "nan", and would read "0,5" as a half in some locales; all of
// these have to be refused. A point with no digit is no number either.
TEST(DecimalTest, ReadsPointDecimalsOnly) {
  EXPECT_DOUBLE_EQ(*ParseDecimal("100", "--rate"), 100.0);
  EXPECT_DOUBLE_EQ(*ParseDecimal("0.5", "--rate"), 0.5);
  for (const char* bad : {"", "-1", "1e3", "0,5", "inf", "nan", "1.5.", "."}) {
    EXPECT_FALSE(ParseDecimal(bad, "--rate")) << bad;
  }
}

// The bytes are a std::string because they may contain NUL. Empty bytes are a valid result, so
// only the reason tells whether a row is refused.
struct HexRow {
  const char* name;
  const char* text;
  std::string bytes;   // when accepted
  const char* reason;  // nullptr: accepted
};

void PrintTo(const HexRow& row, std::ostream* os) { *os << row.name; }

class HexTest : public ::testing::TestWithParam<HexRow> {};

TEST_P(HexTest, ReadsTwoDigitsAByte) {
  const auto parsed = ParseHex(GetParam().text, "--hex");
  if (GetParam().reason != nullptr) {
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.Text(), GetParam().reason);
    return;
  }
  ASSERT_TRUE(parsed) << parsed.Text();
  EXPECT_EQ(*parsed, GetParam().bytes);
}

// The upper-case row gives its length, 3, because its first byte is NUL and would otherwise end
// the literal at once. Blanks, tabs, colons and dashes may stand between bytes but not inside one:
// "41 42" is two bytes, while "4 1" is refused though it has two digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, HexTest,
    ::testing::Values(
        HexRow{"Plain", "48656c6c6f", "Hello", nullptr},
        HexRow{"UpperCase", "00FF7f", std::string("\x00\xff\x7f", 3), nullptr},
        HexRow{"Prefixed", "0x4142", "AB", nullptr},
        HexRow{"Separated", "41 42:43-44\t45", "ABCDE", nullptr}, HexRow{"Empty", "", "", nullptr},
        HexRow{"OddDigits", "414", "", "bad hex '414' for --hex: every byte takes two digits"},
        HexRow{"SplitByte", "4 1", "", "bad hex '4 1' for --hex: every byte takes two digits"},
        HexRow{"NotHex", "4g", "", "bad hex '4g' for --hex: 'g' is no hex digit"}),
    [](const auto& row) { return std::string(row.param.name); });

// The two characters take five bytes in UTF-8 and one apiece in Windows-1252: 0xE9 and 0x80.
TEST(CommandLineBytesTest, ConvertsToWindows1252UnlessRaw) {
  // "é€" in UTF-8, and a character Windows-1252 lacks.
  EXPECT_EQ(CommandLineBytes("\xc3\xa9\xe2\x82\xac", TextEncoding::kWindows1252), "\xe9\x80");
  // One question mark replaces the whole character, not each of its three UTF-8 bytes.
  EXPECT_EQ(CommandLineBytes("\xe2\x88\x9e", TextEncoding::kWindows1252), "?");
  EXPECT_EQ(CommandLineBytes("\xc3\xa9\xe2\x82\xac", TextEncoding::kRaw), "\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ(CommandLineBytes("plain\r\n", TextEncoding::kWindows1252), "plain\r\n");
}

TEST(CommandLineBytesTest, CountsTheCharactersReplacedButNotTheQuestionMarksTyped) {
  for (const auto& [typed, replaced] :
       std::vector<std::pair<std::string, std::size_t>>{{"why?", 0},
                                                        {"\xc3\xa9\xe2\x82\xac", 0},
                                                        {"\xe2\x88\x9e?", 1},
                                                        {"\xe6\x97\xa5\xe6\x9c\xac ??", 2},
                                                        {"\xff\xfe", 2}}) {
    // Names the typed text in a failure, as the loop runs every row through the same line.
    SCOPED_TRACE(typed);
    EXPECT_EQ(CharactersReplaced(typed, CommandLineBytes(typed, TextEncoding::kWindows1252)),
              replaced);
  }
}

}  // namespace
}  // namespace cli
