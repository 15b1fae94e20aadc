/*
 * Checks the text form of a probe in both directions: BuildProbe and WriteProbeHeader must produce
 * exact bytes, and ParseProbe must read them back and refuse near misses. The rejection cases are
 * mostly made from one valid probe with a small change.
 */
#include "linktest/probe_format.h"

#include <gtest/gtest.h>

#include <string>

namespace linktest {
namespace {

std::optional<ProbeHeader> Parse(const std::string& bytes) { return ParseProbe(bytes); }

TEST(ProbeFormat, BuildsTheFixedWidthHeaderPaddedWithDots) {
  // Magic and blank take 7 bytes, the run id 8, the sequence 10 and the send time 20, with two
  // more blanks between them: 47, which leaves 17 dots of 64.
  const std::string probe = BuildProbe({0x1a2b3c4d, 42, 12345678901234}, 64);
  EXPECT_EQ(probe, "PELLOW 1a2b3c4d 0000000042 00000012345678901234" + std::string(17, '.'));
  EXPECT_EQ(BuildProbe({0, 0, 0}, kProbeHeaderSize),
            "PELLOW 00000000 0000000000 00000000000000000000");
}

TEST(ProbeFormat, ReadsBackEveryFieldAtEverySize) {
  const ProbeHeader headers[] = {
      {0, 0, 0},
      {0xffffffff, kMaxSequence, UINT64_MAX},
      {0x00c0ffee, 1234567, 987654321},
  };
  for (const std::size_t size :
       {kProbeHeaderSize, kProbeHeaderSize + 1, std::size_t{1400}, kMaxProbeSize}) {
    for (const ProbeHeader& header : headers) {
      SCOPED_TRACE(size);
      const std::string probe = BuildProbe(header, size);
      ASSERT_EQ(probe.size(), size);
      EXPECT_EQ(Parse(probe), header);
    }
  }
}

TEST(ProbeFormat, RewritingTheHeaderKeepsThePadding) {
  std::string probe = BuildProbe({1, 1, 1}, 100);
  // The span covers exactly the header, so the 53 bytes of padding behind it are out of reach.
  WriteProbeHeader({2, 3, 4}, std::span<char, kProbeHeaderSize>(probe.data(), kProbeHeaderSize));
  EXPECT_EQ(probe, BuildProbe({2, 3, 4}, 100));
}

struct RejectCase {
  const char* name;
  std::string bytes;
};

class ProbeFormatRejects : public testing::TestWithParam<RejectCase> {};

const std::string kGood = BuildProbe({0x1a2b3c4d, 42, 12345678901234}, 64);

// `at` must be below 64, the size of kGood; it is not checked.
std::string With(std::size_t at, char c) {
  std::string bytes = kGood;
  bytes[at] = c;
  return bytes;
}

TEST_P(ProbeFormatRejects, AnythingButTheExactForm) {
  EXPECT_EQ(Parse(GetParam().bytes), std::nullopt);
}

// Blanks stand at 6, 15 and 26, and padding starts at 47. The send time ending in 616 is one above
// the largest 64-bit value, so a parser that wraps around would read 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeFormatRejects,
    testing::Values(
        RejectCase{"empty", ""},
        RejectCase{"header_only_less_one", kGood.substr(0, kProbeHeaderSize - 1)},
        RejectCase{"over_2048_bytes", BuildProbe({1, 2, 3}, kMaxProbeSize) + "."},
        RejectCase{"plain_text", "hello, world, this is not a probe of the link test at all"},
        RejectCase{"lower_case_magic", "pellow" + kGood.substr(6)},
        RejectCase{"upper_case_hex", With(7, 'A')}, RejectCase{"hex_not_a_digit", With(10, 'g')},
        RejectCase{"no_blank_after_magic", With(6, '.')},
        RejectCase{"no_blank_after_run_id", With(15, '0')},
        RejectCase{"no_blank_after_sequence", With(26, '0')},
        RejectCase{"sequence_not_a_digit", With(20, 'x')},
        RejectCase{"send_time_with_a_sign", With(27, '-')},
        RejectCase{"send_time_beyond_64_bits",
                   "PELLOW 00000001 0000000001 18446744073709551616" + std::string(10, '.')},
        RejectCase{"padding_altered", With(63, '-')},
        RejectCase{"padding_with_nul", With(50, '\0')},
        RejectCase{"line_break_at_the_end", kGood.substr(0, 63) + "\n"}),
    [](const testing::TestParamInfo<RejectCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace linktest
