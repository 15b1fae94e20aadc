// Text to number: the lenient and the strict reader and the four conversions built on them.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include "platform/text/regional.h"
#include "settings/leading_value.h"
#include "settings/strict_value.h"
#include "settings/value_conversions.h"
#include "support/param_name.h"

namespace settings {
namespace {

// Tables of texts with their expected numbers run through each reader. LeadingValue takes as much
// of the start as forms a number and reports overflow apart; StrictValue takes the whole text by
// the region's separators or gives nothing. The conversions add rounding and a range: ValInteger
// follows the strict rules, while ValLong, ValSingle and ValDouble follow the lenient ones, and
// each turns text that does not read or fit into 0. NonZeroText returns text and not a number.
const text::RegionalSettings kUs = text::RegionalSettings::UsEnglish();
// Comma as the decimal separator, point between digit groups.
const text::RegionalSettings kGerman{",", ".", ".", ":"};
// Both separators the same text: it is the decimal separator.
const text::RegionalSettings kSameSeparators{",", ",", "/", ":"};

// Pushes the digits of a number far from its point. With 400 zeros after "0." the 1 stands for
// 10^-401, and E400 brings it back to 0.1; a reader that made a double before applying the
// exponent would have lost it to underflow.
std::string Zeros(size_t count) { return std::string(count, '0'); }

struct LeadingCase {
  std::string text;
  double value;
  bool overflow = false;
};

void PrintTo(const LeadingCase& c, std::ostream* os) { *os << '\'' << c.text << '\''; }

class LeadingValueTest : public testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingValueTest, ReadsTheNumberAtTheStart) {
  const NumberReading reading = LeadingValue(GetParam().text);
  EXPECT_EQ(reading.overflow, GetParam().overflow);
  EXPECT_EQ(reading.value, GetParam().value);
  // Zero compares equal to negative zero, so the line above cannot tell them apart; rows such as
  // -0 and -1E-400 need this look at the sign.
  EXPECT_FALSE(std::signbit(reading.value) && reading.value == 0) << "negative zero";
}

// An exponent counts only if digits follow the E: 1E and 1Ex give 1, and D starts none. After &H
// or &O the limit is 64 bits: sixteen F are 2^64-1, which becomes 2^64 as a double, yet the text
// for 2^64 itself already overflows. Leading zeros do not count towards that limit. A sign before
// the & is not accepted, so -&H10 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, LeadingValueTest,
    testing::ValuesIn(std::vector<LeadingCase>{
        {"", 0},
        {"abc", 0},
        {"$5", 0},
        {",5", 0},
        {"12abc", 12},
        {"1,5", 1},
        {" 5000 ", 5000},
        {"1 2 3", 123},  // blanks, TABs and LFs skipped wherever they stand
        {"1 000", 1000},
        {" \t\n-\t5", -5},
        {"+7", 7},
        {"-0", 0},
        {"1\r2", 1},  // CR is not skipped
        {".5", 0.5},
        {"-.25", -0.25},
        {".", 0},
        {"-", 0},
        {"1.2.3", 1.2},
        {"1.5E2", 150},
        {"1.5e-2", 0.015},
        {"2E+3", 2000},
        {"1 E 2", 100},
        {"1E", 1},
        {"1Ex", 1},
        {"E5", 0},
        {"1D2", 1},
        {"0.1", 0.1},
        {"1e23", 1e23},
        {"9007199254740993", 9007199254740992.0},  // a tie goes to the even double
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        // Long runs of zeros shift the point, not the digits, as do long runs of digits.
        {std::string("0.").append(Zeros(400)).append("1E400"), 0.1},
        {std::string("1").append(Zeros(1000)).append("E-1000"), 1},
        {"&H1F", 31},
        {"&hff", 255},
        {" & h 1 0", 16},
        {"&O17", 15},
        {"&o8", 0},
        {"&H", 0},
        {"&X1", 0},
        {"-&H10", 0},
        {"&H0000000000000000000001", 1},
        {"&HFFFFFFFFFFFFFFFF", 18446744073709551615.0},
        {"&H10000000000000000", HUGE_VAL, true},
        {"&O1777777777777777777777", 18446744073709551615.0},
        {"&O2000000000000000000000", HUGE_VAL, true},
        {"1.7976931348623157E308", DBL_MAX},
        {"1.8E308", HUGE_VAL, true},
        {"1E309", HUGE_VAL, true},
        {"-1E309", -HUGE_VAL, true},
        {std::string("1").append(Zeros(400)), HUGE_VAL, true},
        {"1E999999999999999999999", HUGE_VAL, true},
        {"1E-400", 0},  // too small for a double: 0, not an overflow
        {"-1E-400", 0},
        {"1E-999999999999999999999", 0},
        {"4.9406564584124654E-324", 4.9406564584124654E-324},
    }),
    testing_support::PrintedName());

// An empty value means the text is refused, which differs from one that reads as 0, such as
// 1E-400. The region points to one of the constants above, which outlive the tests.
struct StrictCase {
  std::string text;
  const text::RegionalSettings* regional;
  std::optional<double> value;
};

// The decimal separator is printed too, since the same text occurs under two regions: 1,5 is 15
// for one and 1.5 for the other.
void PrintTo(const StrictCase& c, std::ostream* os) {
  *os << '\'' << c.text << "' decimal '" << c.regional->decimalSeparator << '\'';
}

class StrictValueTest : public testing::TestWithParam<StrictCase> {};

TEST_P(StrictValueTest, ReadsTheWholeTextAsOneNumber) {
  EXPECT_EQ(StrictValue(GetParam().text, *GetParam().regional), GetParam().value);
}

// Group separators are dropped without counting the digits between them, so 1,5 gives 15 in US
// form and 7000.9 gives 70009 in German form. Each needs a digit on both sides: 1,,000 and ,5 and
// 1,.5 are refused. Blanks may surround the number but not stand inside it. Where both separators
// are a comma, the point is neither, so 1.5 is refused.
INSTANTIATE_TEST_SUITE_P(Table, StrictValueTest,
                         testing::ValuesIn(std::vector<StrictCase>{
                             {" 481 ", &kUs, 481},
                             {"481.9", &kUs, 481.9},
                             {"-0.5", &kUs, -0.5},
                             {"+5", &kUs, 5},
                             {"5.", &kUs, 5},
                             {".5", &kUs, 0.5},
                             {"1,000", &kUs, 1000},
                             {"1,000,000.25", &kUs, 1000000.25},
                             {"1,5", &kUs, 15},
                             {"1E3", &kUs, 1000},
                             {"2.5e-1", &kUs, 0.25},
                             {"1E+2", &kUs, 100},
                             {"1E-400", &kUs, 0},
                             {"", &kUs, std::nullopt},
                             {"   ", &kUs, std::nullopt},
                             {"12abc", &kUs, std::nullopt},
                             {"abc12", &kUs, std::nullopt},
                             {"1 2", &kUs, std::nullopt},
                             {"1,,000", &kUs, std::nullopt},
                             {",5", &kUs, std::nullopt},
                             {"1,", &kUs, std::nullopt},
                             {"1,.5", &kUs, std::nullopt},
                             {".", &kUs, std::nullopt},
                             {"-", &kUs, std::nullopt},
                             {"- 5", &kUs, std::nullopt},
                             {"1E", &kUs, std::nullopt},
                             {"1E+", &kUs, std::nullopt},
                             {"1 E2", &kUs, std::nullopt},
                             {"$5", &kUs, std::nullopt},
                             {"(5)", &kUs, std::nullopt},
                             {"5-", &kUs, std::nullopt},
                             {"&H10", &kUs, std::nullopt},
                             {"1E400", &kUs, std::nullopt},
                             {"7000,9", &kGerman, 7000.9},
                             {"7000.9", &kGerman, 70009},
                             {"1.234,5", &kGerman, 1234.5},
                             {"-1,5E2", &kGerman, -150},
                             {"1.5", &kSameSeparators, std::nullopt},
                             {"1,5", &kSameSeparators, 1.5},
                         }),
                         testing_support::PrintedName());

struct IntegerCase {
  std::string text;
  const text::RegionalSettings* regional;
  int16_t value;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << '\'' << c.text << '\''; }

class ValIntegerTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(ValIntegerTest, ReadsStrictlyAndRoundsDown) {
  EXPECT_EQ(ValInteger(GetParam().text, *GetParam().regional), GetParam().value);
}

// Rounding goes towards minus infinity, so -0.5 gives -1, and the range is tested afterwards.
// 32767.9 goes down to 32767 and fits; -32768.1 goes down to -32769 and gives 0. In German form
// 7000.9 is 70009, too large for sixteen bits, so it gives 0 too.
INSTANTIATE_TEST_SUITE_P(Table, ValIntegerTest,
                         testing::ValuesIn(std::vector<IntegerCase>{
                             {" 481 ", &kUs, 481},
                             {"481.9", &kUs, 481},
                             {"2.7", &kUs, 2},
                             {"-0.5", &kUs, -1},
                             {"-2.5", &kUs, -3},
                             {"12abc", &kUs, 0},
                             {"", &kUs, 0},
                             {"40000", &kUs, 0},
                             {"32767", &kUs, 32767},
                             {"32767.9", &kUs, 32767},
                             {"32768", &kUs, 0},
                             {"-32768", &kUs, -32768},
                             {"-32768.1", &kUs, 0},
                             {"1,000", &kUs, 1000},
                             {"7000,9", &kGerman, 7000},
                             {"7000.9", &kGerman, 0},
                         }),
                         testing_support::PrintedName());

struct LongCase {
  std::string text;
  int32_t value;
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << '\'' << c.text << '\''; }

class ValLongTest : public testing::TestWithParam<LongCase> {};

// No region is passed, so a comma ends the number and 1,5 gives 1. A tie goes to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
TEST_P(ValLongTest, ReadsLenientlyAndRoundsHalfToEven) {
  EXPECT_EQ(ValLong(GetParam().text), GetParam().value);
}

// Hexadecimal is read as a positive number and not as a bit pattern: &HFFFFFFFF is 4294967295,
// beyond the range, and gives 0 where a wrapped reading would give -1. Numbers out of range are
// not clamped either.
INSTANTIATE_TEST_SUITE_P(Table, ValLongTest,
                         testing::ValuesIn(std::vector<LongCase>{
                             {" 5000 ", 5000},
                             {"12abc", 12},
                             {"abc", 0},
                             {"", 0},
                             {"2.5", 2},
                             {"3.5", 4},
                             {"-2.5", -2},
                             {"-3.5", -4},
                             {"2.7", 3},
                             {"2.5000001", 3},
                             {"1 000", 1000},
                             {"1,5", 1},
                             {"4294967296", 0},
                             {"2147483647", 2147483647},
                             {"2147483647.4", 2147483647},
                             {"2147483647.5", 0},  // rounds to 2^31, beyond the range
                             {"-2147483648", INT32_MIN},
                             {"-2147483648.5", INT32_MIN},  // rounds to the even -2^31
                             {"-2147483649", 0},
                             {"&H7FFFFFFF", 2147483647},
                             {"&H80000000", 0},
                             {"&HFFFFFFFF", 0},
                             {"1E309", 0},
                             {"-1E309", 0},
                         }),
                         testing_support::PrintedName());

TEST(ValSingle, RoundsToTheNearestSingleWithinItsRange) {
  EXPECT_EQ(ValSingle("0.1"), 0.1f);
  EXPECT_EQ(ValSingle("12abc"), 12.0f);
  EXPECT_EQ(ValSingle("-2.5"), -2.5f);
  EXPECT_EQ(ValSingle("3.4028235E38"), FLT_MAX);
  // The limit is 2^128 - 2^103, halfway between FLT_MAX and 2^128. Below it a value rounds down to
  // FLT_MAX; exactly on it the tie goes up to 2^128, which a float cannot hold.
  EXPECT_EQ(ValSingle("3.402823567797336E38"), FLT_MAX);  // just below the rounding limit
  EXPECT_EQ(ValSingle("3.4028235677973366E38"), 0.0f);    // halfway: rounds beyond the range
  EXPECT_EQ(ValSingle("3.5E38"), 0.0f);
  EXPECT_EQ(ValSingle("-3.5E38"), 0.0f);
  EXPECT_EQ(ValSingle("1E309"), 0.0f);
  EXPECT_EQ(ValSingle("1E-50"), 0.0f);
  EXPECT_EQ(ValSingle("abc"), 0.0f);
}

TEST(ValDouble, ReadsLenientlyWithThePointWhateverTheRegion) {
  EXPECT_EQ(ValDouble("1.5E2"), 150);
  EXPECT_EQ(ValDouble(" -459.65 "), -459.65);
  EXPECT_EQ(ValDouble("1,5"), 1);
  // LeadingValue answers this text with infinity and its overflow flag; the conversion must not
  // pass the infinity on.
  EXPECT_EQ(ValDouble("1E309"), 0);
  EXPECT_EQ(ValDouble("-1E309"), 0);
  EXPECT_EQ(ValDouble("abc"), 0);
}

TEST(NonZeroText, TrimsBlanksOrHidesZero) {
  // Whether a text is hidden depends on its lenient reading being zero, so abc disappears like
  // 0.0, while 12abc reads as 12 and comes back whole. Apart from the outer spaces the text is
  // returned as written, not reformatted.
  const std::pair<std::string, std::string> cases[] = {
      {" 0", ""},          {" 42", "42"},        {" .5", ".5"}, {"abc", ""},
      {"  -7  ", "-7"},    {"0.0", ""},          {"", ""},      {"   ", ""},
      {"12abc ", "12abc"}, {"\t42\t", "\t42\t"},  // only spaces are trimmed
      {"1E400", "1E400"},                         // too large to read is not zero
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NonZeroText(in), out) << '\'' << in << '\'';
}

}  // namespace
}  // namespace settings
