/*
 * Checks how a settings line is split into an upper-cased key and a raw value, and two text
 * helpers: upper-casing in a single-byte code page and removing ampersands. A tab wins over a
 * comma and a comma over an equals sign, whatever their positions; the value is everything after
 * the first of the winning kind. The tables pair inputs with expected results, and a failure names
 * its input.
 */
#include "settings/settings_line.h"

#include <gtest/gtest.h>

#include "settings/accelerators.h"
#include "settings/upper_case.h"

namespace settings {
namespace {

struct SplitCase {
  std::string line;
  std::string key;
  std::string value;
};

TEST(SettingsLine, SplitsAtTheFirstSeparatorOfTheFirstKindPresent) {
  const SplitCase cases[] = {
      {"PORT\t5000", "PORT", "5000"},
      {"port,5000", "PORT", "5000"},
      {"PORT=5000", "PORT", "5000"},
      {"A=B,C", "A=B", "C"},  // comma before equals, wherever they stand
      {"A,B\tC", "A,B", "C"},
      {"A\tB\tC", "A", "B\tC"},  // later separators belong to the value
      {"K=1=2", "K", "1=2"},
      {"UDPENABLED", "UDPENABLED", ""},
      {"KEY\t", "KEY", ""},
      {"\tX", "", "X"},
      {"", "", ""},
      {"LABEL\t  My Set ", "LABEL", "  My Set "},  // value untrimmed, case kept
      {"port = 5", "PORT ", " 5"},                 // key untrimmed
      {" udpenabled", " UDPENABLED", ""},
      {"PORT 5000", "PORT 5000", ""},
      {"caf\xE9\t\xE9t\xE9", "CAF\xC9", "\xE9t\xE9"},
      {"A\nB\tC\nD", "A\nB", "C\nD"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LineKey(c.line), c.key);
    EXPECT_EQ(LineValue(c.line), c.value);
  }
}

TEST(SettingsLine, SplitsLinesLongerThanSixteenBitPositions) {
  // The separator stands at index 40000, past 32767, so a position held in a signed 16-bit integer
  // would turn negative and the split would be lost.
  const std::string key(40000, 'k');
  const std::string line = key + "=v";
  EXPECT_EQ(LineKey(line), std::string(40000, 'K'));
  EXPECT_EQ(LineValue(line), "v");
}

TEST(UpperCase, MapsTheLettersOfTheCodePage) {
  // The row with a zero byte inside passes its length 3, since a plain literal would end at that
  // byte.
  const std::pair<std::string, std::string> cases[] = {
      {"abc xyz 09_", "ABC XYZ 09_"},
      {"\xE0\xE9\xFE", "\xC0\xC9\xDE"},          // à é þ
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},  // š œ ž ÿ
      {"\xDF\xB5\xF7", "\xDF\xB5\xF7"},          // ß µ ÷ stay
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UpperCase(in), out) << in;
}

TEST(StripAccelerators, RemovesEveryAmpersand) {
  const std::pair<std::string, std::string> cases[] = {
      {"&Save", "Save"}, {"E&xit", "Exit"}, {"A&&B", "AB"}, {"&&&", ""}, {"Quit", "Quit"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripAccelerators(in), out) << in;
}

}  // namespace
}  // namespace settings
