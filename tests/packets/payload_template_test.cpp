#include "packets/payload_template.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "packets/pacer.h"
#include "packets/rate_sender.h"
#include "packets/rate_text.h"

namespace packets {
namespace {

std::string RowName(const char* name) {
  std::string text = name;
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

struct TextCase {
  const char* name;
  const char* shown;
  bool macros;
  std::string sent;  // with {seq} 7 and the time left out: those cases have their own test
};

class PayloadText : public testing::TestWithParam<TextCase> {};

TEST_P(PayloadText, SendsTheShownTextWithItsEscapesAndMacros) {
  const PayloadTemplate made = PayloadTemplate::FromText(GetParam().shown, GetParam().macros);
  EXPECT_EQ(made.Render(7, 0), GetParam().sent);
}

const TextCase kTexts[] = {
    {"plain", "Hello", false, "Hello"},
    {"empty", "", false, ""},
    {"control escapes", "a\\r\\n\\tb\\\\c", false, "a\r\n\tb\\c"},
    {"hex escape", "\\x00\\x7f\\xFF", false, std::string("\x00\x7f\xff", 3)},
    {"unknown escape as typed", "\\q\\x4", false, "\\q\\x4"},
    {"trailing backslash", "end\\", false, "end\\"},
    {"windows 1252 bytes as they are", "caf\xe9 \x80", false, "caf\xe9 \x80"},
    {"macros off leave braces", "{seq}{{", false, "{seq}{{"},
    {"seq", "n={seq};", true, "n=7;"},
    {"double brace", "{{seq}", true, "{seq}"},
    {"other braces as typed", "{x} { } }{", true, "{x} { } }{"},
    {"escaped brace is no macro", "\\x7bseq}", true, "{seq}"},
    {"seq twice", "{seq}-{seq}", true, "7-7"},
};

INSTANTIATE_TEST_SUITE_P(Table, PayloadText, testing::ValuesIn(kTexts),
                         [](const auto& row) { return RowName(row.param.name); });

TEST(PayloadTemplate, SeqCountsFromOneAndTimeIsLocalIsoWithMilliseconds) {
  const PayloadTemplate made = PayloadTemplate::FromText("{seq} {time}", true);
  EXPECT_FALSE(made.IsFixed());
  const std::int64_t wallNs = 1'700'000'000'123'456'789;
  EXPECT_EQ(made.Render(1, wallNs), "1 " + LocalIsoTimeMs(wallNs));
  const std::string time = LocalIsoTimeMs(wallNs);
  ASSERT_EQ(time.size(), 29u) << time;  // 2023-11-14T22:13:20.123+00:00
  EXPECT_EQ(time.substr(19, 4), ".123");
  EXPECT_TRUE(time[23] == '+' || time[23] == '-') << time;
  EXPECT_TRUE(PayloadTemplate::FromText("no macros here", true).IsFixed());
}

TEST(PayloadTemplate, HexBytesWithOrWithoutBlanks) {
  std::string fault;
  const auto spaced = PayloadTemplate::FromHex("48 65 6c", fault);
  ASSERT_TRUE(spaced.has_value()) << fault;
  EXPECT_EQ(spaced->Render(1, 0), "Hel");
  const auto packed = PayloadTemplate::FromHex("48656C", fault);
  ASSERT_TRUE(packed.has_value()) << fault;
  EXPECT_EQ(packed->Render(1, 0), "Hel");
  EXPECT_FALSE(PayloadTemplate::FromHex("48 6", fault).has_value());
  EXPECT_EQ(fault, "an odd number of hex digits");
  EXPECT_FALSE(PayloadTemplate::FromHex("zz", fault).has_value());
  EXPECT_EQ(fault, "not a hex digit: 'z'");
}

TEST(PayloadTemplate, EscapedTextReadsBackAsTheSameBytes) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::string shown = EscapedText(all);
  EXPECT_EQ(shown.find('\r'), std::string::npos);
  EXPECT_EQ(PayloadTemplate::FromText(shown, false).Render(1, 0), all);
}

struct RateCase {
  const char* name;
  const char* text;
  std::optional<double> rate;
  std::optional<double> bitRate;
};

class RateTexts : public testing::TestWithParam<RateCase> {};

TEST_P(RateTexts, ReadRatesAndBitratesWithDecimalMultipliers) {
  EXPECT_EQ(ParseRate(GetParam().text), GetParam().rate);
  EXPECT_EQ(ParseBitRate(GetParam().text), GetParam().bitRate);
}

const RateCase kRates[] = {
    {"whole", "1000", 1000, 1000},
    {"fraction", "0.5", 0.5, 0.5},
    {"kilo", "800k", std::nullopt, 800e3},
    {"mega fraction", "2.5M", std::nullopt, 2.5e6},
    {"giga", "1G", std::nullopt, 1e9},
    {"blanks around", " 20 ", 20, 20},
    {"zero", "0", std::nullopt, std::nullopt},
    {"negative", "-5", std::nullopt, std::nullopt},
    {"empty", "", std::nullopt, std::nullopt},
    {"two points", "1.2.3", std::nullopt, std::nullopt},
    {"unit alone", "M", std::nullopt, std::nullopt},
    {"exponent", "1e3", std::nullopt, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, RateTexts, testing::ValuesIn(kRates),
                         [](const auto& row) { return RowName(row.param.name); });

TEST(RateTexts, ABitrateBecomesDatagramsPerSecondOfThePayload) {
  EXPECT_EQ(RateOfBitRate(8000, 100), 10.0);
  EXPECT_EQ(RateOfBitRate(8000, 0), std::nullopt);
}

TEST(Pacer, SchedulesEachDatagramAtStartPlusItsIndexOverTheRate) {
  Pacer pacer(1000, 5'000'000, {.count = 5, .durationNs = std::nullopt});
  EXPECT_EQ(pacer.Due(4'999'999, 64), 0u);
  EXPECT_EQ(pacer.Due(5'000'000, 64), 1u);
  pacer.Advance(1);
  EXPECT_EQ(pacer.NextDueNs(), 6'000'000);
  EXPECT_EQ(pacer.Due(5'999'999, 64), 0u);
  // Late by 2.5 ms: the three due by then go at once, and no more than the count.
  EXPECT_EQ(pacer.Due(8'500'000, 64), 3u);
  EXPECT_EQ(pacer.Due(8'500'000, 2), 2u);
  EXPECT_EQ(pacer.Due(60'000'000, 64), 4u);
  pacer.Advance(4);
  EXPECT_TRUE(pacer.Finished());
  EXPECT_EQ(pacer.Due(90'000'000, 64), 0u);
}

TEST(Pacer, ADurationSendsTheDatagramsDueWithinIt) {
  // 10/s for 1 s: due at 0, 100, ..., 900 ms; the one at 1000 ms lies outside.
  Pacer pacer(10, 0, {.count = std::nullopt, .durationNs = 1'000'000'000});
  EXPECT_EQ(pacer.Due(5'000'000'000, 64), 10u);
  pacer.Advance(10);
  EXPECT_TRUE(pacer.Finished());
}

TEST(Pacer, AWakeUpGathersABatchButNeverPastTheCountOrTheDuration) {
  // 500,000/s: datagram k is due at k * 2 us.
  Pacer open(500'000, 0);
  EXPECT_EQ(open.GatherUntilNs(64), 126'000);
  EXPECT_EQ(open.GatherUntilNs(1), 0);
  open.Advance(64);
  EXPECT_EQ(open.GatherUntilNs(64), 254'000);
  Pacer counted(500'000, 0, {.count = 10, .durationNs = std::nullopt});
  EXPECT_EQ(counted.GatherUntilNs(64), 18'000);
  // Within 50 us: the 25 due before its end, woken for at its last nanosecond.
  Pacer timed(500'000, 0, {.count = std::nullopt, .durationNs = 50'000});
  EXPECT_EQ(timed.GatherUntilNs(64), 49'999);
  EXPECT_EQ(timed.Due(49'999, 64), 25u);
}

// A port that keeps what each batch held.
class KeptBatches : public DatagramPort {
 public:
  BatchOutcome SendBatch(std::span<const std::string_view> datagrams) override {
    batches.emplace_back(datagrams.begin(), datagrams.end());
    return {datagrams.size(), 0};
  }
  void WaitForRoom(int) override {}
  std::vector<std::vector<std::string>> batches;
};

TEST(RateSender, WokenWhenItsBatchIsDueItSendsABatchSizedToTheRateInOrder) {
  struct Row {
    double rate;
    std::size_t batch;
  };
  for (const Row row : {Row{1'000, 1}, Row{10'000, 2}, Row{100'000, 20}, Row{500'000, 64}}) {
    KeptBatches port;
    RateSender sender(PayloadTemplate::FromText("n{seq}", true), row.rate,
                      {.count = 3 * row.batch, .durationNs = std::nullopt}, port, 0);
    for (int wake = 0; wake < 10 && !sender.Finished(); ++wake) sender.SendDue(sender.WakeNs(), 0);
    ASSERT_EQ(port.batches.size(), 3u) << row.rate;
    std::uint64_t seq = 0;
    for (const auto& batch : port.batches) {
      EXPECT_EQ(batch.size(), row.batch) << row.rate;
      for (const std::string& datagram : batch) EXPECT_EQ(datagram, "n" + std::to_string(++seq));
    }
    EXPECT_EQ(sender.Tally().Sent(), 3 * row.batch);
  }
}

}  // namespace
}  // namespace packets
