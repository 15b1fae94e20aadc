// Number to text: the plain form of the four widths.

#include "settings/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "support/param_name.h"

namespace settings {
namespace {

// Compares NumberText with fixed texts for integers, floats and doubles; the argument's type
// selects the form, so the braces and suffixes on the literals matter. Every expected text opens
// with a sign place, a blank or a minus. Both floating-point tables follow one pattern: round to
// the digits of the type, drop the zero before the point, and change to exponent form when plain
// digits would run too long.
TEST(NumberText, WholeNumbersGiveASignPlaceAndTheirDigits) {
  EXPECT_EQ(NumberText(int16_t{0}), " 0");
  EXPECT_EQ(NumberText(int16_t{123}), " 123");
  EXPECT_EQ(NumberText(int16_t{-5}), "-5");
  EXPECT_EQ(NumberText(int16_t{32767}), " 32767");
  EXPECT_EQ(NumberText(int16_t{-32768}), "-32768");
  EXPECT_EQ(NumberText(int32_t{5000}), " 5000");
  EXPECT_EQ(NumberText(int32_t{0}), " 0");
  EXPECT_EQ(NumberText(INT32_MAX), " 2147483647");
  // The positive counterpart 2147483648 does not fit in 32 bits, so the digits cannot come from
  // negating the number in its own type.
  EXPECT_EQ(NumberText(INT32_MIN), "-2147483648");
}

struct SingleCase {
  float number;
  std::string text;
};

// A stream prints six digits by default, so 9999999 and 1e7 both show as 1e+07; the expected text
// tells them apart.
void PrintTo(const SingleCase& c, std::ostream* os) {
  *os << c.number << " as '" << c.text << '\'';
}

class SingleTextTest : public testing::TestWithParam<SingleCase> {};

TEST_P(SingleTextTest, HasAtMostSevenSignificantDigits) {
  EXPECT_EQ(NumberText(GetParam().number), GetParam().text);
}

// Seven digits are also the limit before the point: 9999999 stays plain and 1e7 becomes 1E+07. On
// the small side .0001 stays plain and 0.00001 becomes 1E-05. Infinity and NaN have no digits to
// show and are written as 0, and negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(Table, SingleTextTest,
                         testing::ValuesIn(std::vector<SingleCase>{
                             {0.0f, " 0"},
                             {-0.0f, " 0"},
                             {1.5f, " 1.5"},
                             {0.5f, " .5"},
                             {-0.25f, "-.25"},
                             {3600.0f, " 3600"},
                             {-60.0f, "-60"},
                             {0.1f, " .1"},
                             {1234.5678f, " 1234.568"},
                             {9999999.0f, " 9999999"},
                             {1e7f, " 1E+07"},
                             {12345678.0f, " 1.234568E+07"},
                             {-12345678.0f, "-1.234568E+07"},
                             {FLT_MAX, " 3.402823E+38"},
                             {0.001f, " .001"},
                             {0.0001f, " .0001"},
                             {0.00001f, " 1E-05"},
                             {-0.000025f, "-2.5E-05"},
                             {FLT_TRUE_MIN, " 1.401298E-45"},
                             {std::numeric_limits<float>::infinity(), " 0"},
                             {-std::numeric_limits<float>::infinity(), " 0"},
                             {std::numeric_limits<float>::quiet_NaN(), " 0"},
                         }),
                         testing_support::PrintedName());

struct DoubleCase {
  double number;
  std::string text;
};

void PrintTo(const DoubleCase& c, std::ostream* os) {
  *os << c.number << " as '" << c.text << '\'';
}

class DoubleTextTest : public testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleTextTest, HasAtMostFifteenSignificantDigits) {
  EXPECT_EQ(NumberText(GetParam().number), GetParam().text);
}

// The change comes at fifteen digits here: 999999999999999 stays plain, while 1e15 has sixteen and
// takes an exponent. The last digit is rounded and not cut, so 2/3 ends in 7. An exponent has at
// least two digits and takes a third where needed, as in 1E+300.
INSTANTIATE_TEST_SUITE_P(Table, DoubleTextTest,
                         testing::ValuesIn(std::vector<DoubleCase>{
                             {0.0, " 0"},
                             {0.5, " .5"},
                             {-459.65, "-459.65"},
                             {0.1, " .1"},
                             {1.0 / 3, " .333333333333333"},
                             {2.0 / 3, " .666666666666667"},
                             {123456.75, " 123456.75"},
                             {999999999999999.0, " 999999999999999"},
                             {1e15, " 1E+15"},
                             {123456789012345678.0, " 1.23456789012346E+17"},
                             {1e300, " 1E+300"},
                             {-1e-300, "-1E-300"},
                             {0.0001, " .0001"},
                             {0.000025, " 2.5E-05"},
                             {std::numeric_limits<double>::quiet_NaN(), " 0"},
                         }),
                         testing_support::PrintedName());

}  // namespace
}  // namespace settings
