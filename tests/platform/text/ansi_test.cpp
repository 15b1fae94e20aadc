// Windows-1252 text and its conversions to and from Unicode.

#include "platform/text/ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "support/param_name.h"

namespace text {
namespace {

// Pins down a one-byte code page and its conversions. Round trips and a check that no two bytes
// share a character show that the mapping can be undone, but a wrong one-to-one table would pass
// both, so rows of known characters fix actual values. Further rows cover text going to the code
// page, including characters it lacks and malformed UTF-8.
std::string AllBytes() {
  std::string bytes;
  // The counter is an int because an unsigned char wraps from 255 to 0 and would never end the
  // loop.
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(Ansi, EveryByteRoundTripsThroughUtf8) {
  const std::string bytes = AllBytes();
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(bytes)), bytes);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(UnicodeToAnsi(AnsiToUnicode(byte)), byte) << "byte " << b;
  }
}

TEST(Ansi, DistinctBytesAreDistinctCharacters) {
  for (int a = 0; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      ASSERT_NE(AnsiToUnicode(static_cast<unsigned char>(a)),
                AnsiToUnicode(static_cast<unsigned char>(b)))
          << a << " " << b;
    }
  }
}

struct CharacterRow {
  unsigned char byte;
  char32_t character;
};

// The cast prints the byte as a number, 128 for 0x80, where a plain unsigned char would print as a
// character.
void PrintTo(const CharacterRow& row, std::ostream* out) { *out << "byte " << int{row.byte}; }

class AnsiCharacter : public ::testing::TestWithParam<CharacterRow> {};

TEST_P(AnsiCharacter, IsTheCodePagesCharacter) {
  EXPECT_EQ(AnsiToUnicode(GetParam().byte), GetParam().character);
}

// The rows below 0x80 and from 0xA0 up map to their own value; those between, such as 0x80 to
// U+20AC, do not.
INSTANTIATE_TEST_SUITE_P(
    Table, AnsiCharacter,
    ::testing::Values(CharacterRow{0x00, U'\0'}, CharacterRow{0x41, U'A'},
                      CharacterRow{0x7F, U'\x7F'}, CharacterRow{0x80, U'\u20AC'},
                      CharacterRow{0x85, U'\u2026'}, CharacterRow{0x8A, U'\u0160'},
                      CharacterRow{0x92, U'\u2019'}, CharacterRow{0x9F, U'\u0178'},
                      CharacterRow{0xA0, U'\u00A0'}, CharacterRow{0xE9, U'\u00E9'},
                      CharacterRow{0xFF, U'\u00FF'}),
    testing_support::PrintedName());

// The five bytes the code page leaves undefined stand for the C1 controls of the same value.
class UndefinedByte : public ::testing::TestWithParam<unsigned char> {};

TEST_P(UndefinedByte, IsTheC1ControlOfItsValue) {
  const unsigned char byte = GetParam();
  EXPECT_EQ(AnsiToUnicode(byte), char32_t{byte});
  // UTF-8 encodes U+0080 to U+00BF as 0xC2 followed by the value itself, so 0x81 becomes C2 81.
  const std::string utf8 = {static_cast<char>(0xC2), static_cast<char>(byte)};
  EXPECT_EQ(AnsiToUtf8(std::string(1, static_cast<char>(byte))), utf8);
  EXPECT_EQ(Utf8ToAnsi(utf8), std::string(1, static_cast<char>(byte)));
}

INSTANTIATE_TEST_SUITE_P(FivePositions, UndefinedByte,
                         ::testing::Values(0x81, 0x8D, 0x8F, 0x90, 0x9D),
                         testing_support::PrintedName());

struct Utf8Row {
  const char* name;
  std::string utf8;
  std::string ansi;
};

void PrintTo(const Utf8Row& row, std::ostream* out) { *out << row.name; }

class FromUtf8 : public ::testing::TestWithParam<Utf8Row> {};

TEST_P(FromUtf8, HoldsWhatTheCodePageCanAndGivesQuestionMarksForTheRest) {
  EXPECT_EQ(Utf8ToAnsi(GetParam().utf8), GetParam().ansi);
}

// A well-formed character that the code page lacks gives one question mark however long it is, as
// the four bytes of U+1F600 do; malformed input gives one per byte, so E2 82 gives two and ED A0
// 80 three. U+0080 gives one because byte 0x80 already stands for U+20AC. The literal in the Mixed
// row is split because the hex escape would otherwise take in the b after it.
INSTANTIATE_TEST_SUITE_P(
    Table, FromUtf8,
    ::testing::Values(Utf8Row{"Ascii", "Hello, 123", "Hello, 123"},
                      Utf8Row{"ZeroByteKept", std::string("a\0b", 3), std::string("a\0b", 3)},
                      Utf8Row{"Latin1", "caf\u00E9 \u00FF", "caf\xE9 \xFF"},
                      Utf8Row{"HighControls", "\u20AC\u201C\u2122\u0178", "\x80\x93\x99\x9F"},
                      Utf8Row{"Greek", "\u03A9", "?"},
                      Utf8Row{"OutsideTheBasicPlane", "\U0001F600", "?"},
                      Utf8Row{"C1ControlWhoseByteIsTaken", "\u0080", "?"},
                      Utf8Row{"LatinExtendedNotInTheCodePage", "\u0100", "?"},
                      Utf8Row{"Mixed", "a\u20ACb\u03A9c",
                              "a\x80"
                              "b?c"},
                      Utf8Row{"InvalidLeadByte", "\xFF", "?"},
                      Utf8Row{"StrayContinuation",
                              "\x80"
                              "x",
                              "?x"},
                      Utf8Row{"CutShort", "\xE2\x82", "??"}, Utf8Row{"Overlong", "\xC0\xAF", "??"},
                      Utf8Row{"Surrogate", "\xED\xA0\x80", "???"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Ansi, ToUtf8SpellsEachCharacter) {
  // Three bytes in, six out: one for A, three for U+20AC and two for U+00E9.
  EXPECT_EQ(AnsiToUtf8("A\x80\xE9"), "A\u20AC\u00E9");
  EXPECT_EQ(AnsiToUtf8(""), "");
}

}  // namespace
}  // namespace text
