#include "sets/set_label.h"

#include <gtest/gtest.h>

#include <string>

#include "support/param_name.h"

namespace sets {
namespace {

struct KeyCase {
  std::string label;
  std::string key;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << '\'' << c.label << "' is " << c.key; }

class LabelKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(LabelKeyTest, CapitalsWithoutOuterBlanks) {
  EXPECT_EQ(LabelKey(GetParam().label), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelKeyTest,
    testing::Values(KeyCase{"  abc ", "ABC"}, KeyCase{"Mixed Case", "MIXED CASE"},
                    KeyCase{"a  b", "A  B"},    // inner blanks stay
                    KeyCase{"\tx\t", "\tX\t"},  // only blanks are trimmed
                    KeyCase{"", ""}, KeyCase{"    ", ""},
                    KeyCase{"caf\xE9 ", "CAF\xC9"},  // the code page's capitals
                    KeyCase{"abc\rdef", "ABC"},      // a line of the file ends at CR
                    KeyCase{" ab \r\n", "AB"}, KeyCase{"\rabc", ""},
                    KeyCase{std::string("a\0b", 3), std::string("A\0B", 3)}),
    testing_support::PrintedName());

}  // namespace
}  // namespace sets
