/*
 * Checks the text FormatNumber makes from a number and a custom numeric pattern. Two tables of
 * cases each feed one parameterized test, and a failing row prints its value, pattern and expected
 * text. A separate test covers float input, which must not pick up the extra digits that widening
 * to double would show. The second table holds patterns with digit places after the exponent and
 * also looks for stray NUL bytes.
 */
#include "editor/number_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "support/param_name.h"

namespace editor {
namespace {

struct PatternCase {
  double value;
  const char* pattern;
  const char* shown;
};

void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << c.value << " '" << c.pattern << "' -> '" << c.shown << "'";
}

class Patterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(Patterns, FormatsAsTheCustomNumericFormatLanguage) {
  EXPECT_EQ(FormatNumber(GetParam().value, GetParam().pattern), GetParam().shown);
}

// Rounding works on the shortest decimal digits: the double nearest 2.675 lies just below it, yet
// gives 2.68. Rounding also comes before the choice of section, so 0.01 under "0.0" counts as zero
// and shows "nil", and -0.001 loses its minus sign. A comma after the last digit place divides by
// 1,000, so 1234567 becomes 1,235. An empty second section falls back to the first with a minus
// sign.
INSTANTIATE_TEST_SUITE_P(
    Double, Patterns,
    ::testing::Values(
        // Digit places and rounding half away from zero.
        PatternCase{1.5, "0.00", "1.50"}, PatternCase{0.125, "0.00", "0.13"},
        PatternCase{-0.125, "0.00", "-0.13"}, PatternCase{2.675, "0.00", "2.68"},
        PatternCase{0.5, "#.##", ".5"}, PatternCase{0, "#.##", ""}, PatternCase{0, "0.##", "0"},
        PatternCase{12.5, ".00", "12.50"}, PatternCase{7, "000", "007"},
        PatternCase{1234.5, "0", "1235"}, PatternCase{9.999, "0.00", "10.00"},
        PatternCase{-0.001, "0.00", "0.00"}, PatternCase{1.2, "0.0#", "1.2"},
        // Grouping and scaling.
        PatternCase{1234567.891, "#,##0.00", "1,234,567.89"}, PatternCase{999, "#,##0", "999"},
        PatternCase{-1234, "#,##0", "-1,234"}, PatternCase{1234567, "#,##0,", "1,235"},
        PatternCase{1234567, "0.0,,", "1.2"},
        // Percent, exponent, literals.
        PatternCase{0.256, "0.0%", "25.6%"}, PatternCase{0, "0%", "0%"},
        PatternCase{0, "#,##0,", "0"}, PatternCase{12345, "0.00E+00", "1.23E+04"},
        PatternCase{0.000123, "0.0e-0", "1.2e-4"}, PatternCase{12345, "0.0E-00", "1.2E04"},
        PatternCase{0, "0.0E+00", "0.0E+00"}, PatternCase{99999, "0.0E+0", "1.0E+5"},
        PatternCase{5, "\"Rs \"0.00", "Rs 5.00"}, PatternCase{5, "0 \\k\\g", "5 kg"},
        PatternCase{5, "0 'm'", "5 m"}, PatternCase{5551234, "000-0000", "555-1234"},
        // Sections.
        PatternCase{5, "0.0;(0.0)", "5.0"}, PatternCase{-5, "0.0;(0.0)", "(5.0)"},
        PatternCase{-5, "0.0;", "-5.0"}, PatternCase{0, "0.0;(0.0);\"nil\"", "nil"},
        PatternCase{0.01, "0.0;(0.0);\"nil\"", "nil"}, PatternCase{-0.01, "0.0;(0.0);zero", "zero"},
        PatternCase{1, "0.0;(0.0);\"nil\"", "1.0"}, PatternCase{5, "\"a;b\"0", "a;b5"}),
    testing_support::PrintedName());

TEST(Patterns, ASingleStartsFromItsOwnShortestDigits) {
  // Widened to double, 0.1f is about 0.10000000149, which would end in 1 at nine places.
  EXPECT_EQ(FormatNumber(0.1f, "0.000000000"), "0.100000000");
  // The float is really about 2.67499995, so its exact digits would round to 2.67.
  EXPECT_EQ(FormatNumber(2.675f, "0.00"), "2.68");
  EXPECT_EQ(FormatNumber(16777216.0f, "#,##0"), "16,777,216");
}

// Digit places after the exponent part are no places of the number: they show nothing, and the
// text holds only what the pattern asks for (no byte from beyond the digits).
struct AfterExponentCase {
  // GoogleTest uses this as the case's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  double value;
  const char* pattern;
  const char* shown;
};

void PrintTo(const AfterExponentCase& c, std::ostream* os) {
  *os << c.value << " '" << c.pattern << "' -> '" << c.shown << "'";
}

class DigitPlacesAfterAnExponent : public ::testing::TestWithParam<AfterExponentCase> {};

TEST_P(DigitPlacesAfterAnExponent, ShowNothing) {
  const std::string shown = FormatNumber(GetParam().value, GetParam().pattern);
  // Searched for separately because a NUL byte is easily missed in a printed mismatch.
  EXPECT_EQ(shown.find('\0'), std::string::npos);
  EXPECT_EQ(shown, GetParam().shown);
  EXPECT_EQ(FormatNumber(static_cast<float>(GetParam().value), GetParam().pattern).find('\0'),
            std::string::npos);
}

// Without a place before the exponent, 5 is taken as 0.5E+1; rounding to no digits carries to
// 1E+1, or 0.1E+2, hence "E+2". 1e300 is 0.1e301 and rounds down, so its exponent stays 301.
// Literals after the exponent still show, as the trailing space in "5E+00 " does.
INSTANTIATE_TEST_SUITE_P(
    Rows, DigitPlacesAfterAnExponent,
    ::testing::Values(AfterExponentCase{"NoPlaceBeforeIt", 5, "E+0#0", "E+2"},
                      AfterExponentCase{"ManyPlacesOnAHugeNumber", 1e300, "e-0################0",
                                        "e301"},
                      AfterExponentCase{"PlacesOnBothSides", 12345, "0.0E+0##0", "1.2E+4"},
                      AfterExponentCase{"AfterALiteral", 5, "0E+00 0#", "5E+00 "},
                      AfterExponentCase{"WithGroupingBefore", 1234567, "#,##0E+0,000", "1,235E+3"},
                      AfterExponentCase{"NegativeNumber", -5, "0E-0##", "-5E0"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace editor
