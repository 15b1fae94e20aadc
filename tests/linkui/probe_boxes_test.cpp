// The probe settings as the boxes show them and as the operator's text reads back.

#include "linkui/probe_boxes.h"

#include <gtest/gtest.h>

namespace linkui {
namespace {

const text::RegionalSettings kUs = text::RegionalSettings::UsEnglish();
// The first text is the decimal sign, so "2,5" in the RegionalDecimalRate row reads as 2.5. Under
// kUs the same comma is a group sign, which is how "50,000" there becomes fifty thousand.
const text::RegionalSettings kGerman{",", ".", ".", ":"};

struct ReadCase {
  const char* name;
  ProbeTexts texts;
  text::RegionalSettings regional;
  std::optional<ProbeBox> fault;  // nothing: the settings below
  // Rows with a fault leave this at {}, because the test returns before it would compare it.
  linktest::ProbeSettings settings;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. A failing row is then printed by its name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadBoxesTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadBoxesTest, GivesTheSettingsOrTheFirstBoxAtFault) {
  const ReadCase& c = GetParam();
  const auto read = ReadBoxes(c.texts, c.regional);
  if (c.fault) {
    ASSERT_TRUE(std::holds_alternative<BoxFault>(read));
    EXPECT_EQ(std::get<BoxFault>(read).box, *c.fault);
    EXPECT_FALSE(std::get<BoxFault>(read).text.empty());
    return;
  }
  // The streamed text is evaluated only when the assertion fails, that is when a BoxFault is held;
  // otherwise std::get would throw.
  ASSERT_TRUE(std::holds_alternative<linktest::ProbeSettings>(read))
      << std::get<BoxFault>(read).text;
  EXPECT_EQ(std::get<linktest::ProbeSettings>(read), c.settings);
}

// The timeout box takes milliseconds while the settings hold Nanos, so the text "5" must read back
// as 5 * kMs.
constexpr linktest::Nanos kMs = linktest::kMillisecond;

// Several rows sit right at a limit: a size of 47 is taken and 46 refused, a timeout of 60000 is
// taken and 60001 refused. A count of 0 is valid while a timeout of 0 is not. Each refused row has
// one bad box, which must be the box named in the fault.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadBoxesTest,
    testing::Values(
        ReadCase{
            "Plain", {"1000", "64", "0", "1000"}, kUs, std::nullopt, {1000, 64, 0, 1000 * kMs}},
        ReadCase{"BlanksAndGroups",
                 {" 50,000 ", "2048", "1,000", "5"},
                 kUs,
                 std::nullopt,
                 {50000, 2048, 1000, 5 * kMs}},
        ReadCase{"DecimalRate",
                 {"0.5", "47", "10", "60000"},
                 kUs,
                 std::nullopt,
                 {0.5, 47, 10, 60000 * kMs}},
        ReadCase{"RegionalDecimalRate",
                 {"2,5", "100", "0", "1000"},
                 kGerman,
                 std::nullopt,
                 {2.5, 100, 0, 1000 * kMs}},
        ReadCase{"LettersInTheRate", {"10/s", "64", "0", "1000"}, kUs, ProbeBox::kRate, {}},
        ReadCase{"RateTooHigh", {"2000000", "64", "0", "1000"}, kUs, ProbeBox::kRate, {}},
        ReadCase{"SizeBelowTheHeader", {"10", "46", "0", "1000"}, kUs, ProbeBox::kSize, {}},
        ReadCase{"SizeNotWhole", {"10", "64.5", "0", "1000"}, kUs, ProbeBox::kSize, {}},
        ReadCase{"CountNegative", {"10", "64", "-1", "1000"}, kUs, ProbeBox::kCount, {}},
        ReadCase{"CountEmpty", {"10", "64", "", "1000"}, kUs, ProbeBox::kCount, {}},
        ReadCase{"TimeoutZero", {"10", "64", "0", "0"}, kUs, ProbeBox::kTimeout, {}},
        ReadCase{"TimeoutOverAMinute", {"10", "64", "0", "60001"}, kUs, ProbeBox::kTimeout, {}}),
    [](const testing::TestParamInfo<ReadCase>& row) { return std::string(row.param.name); });

TEST(ProbeBoxes, ShowEXdatsSettingsAndRememberAStartedTest) {
  settings::ExtraSettings extra;
  EXPECT_EQ(TextsOf(extra, kUs), (ProbeTexts{"10", "64", "0", "1000"}));
  extra.LinkRate = 2.5;
  EXPECT_EQ(TextsOf(extra, kGerman)[0], "2,5");
  // Remember turns the timeout back into milliseconds, so 250 * kMs is stored as 250. The texts
  // shown afterwards carry no group signs, "1000000" for a million, although ReadBoxes accepts
  // them.
  Remember({20000, 1400, 1'000'000, 250 * kMs}, extra);
  EXPECT_EQ(extra.LinkRate, 20000);
  EXPECT_EQ(extra.LinkSize, 1400);
  EXPECT_EQ(extra.LinkCount, 1'000'000);
  EXPECT_EQ(extra.LinkTimeoutMs, 250);
  EXPECT_EQ(TextsOf(extra, kUs), (ProbeTexts{"20000", "1400", "1000000", "250"}));
}

}  // namespace
}  // namespace linkui
