// The texts of a row: bytes as one visible line, the hex dump, local ISO times, statuses and CSV
// lines.

#include "capture/row_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "capture/log_fixture.h"

namespace capture {
namespace {

// The expected line is in Windows-1252 like the input, so a printable high byte stays one byte and
// is not turned into UTF-8.
struct EscapeCase {
  std::string name;
  std::string bytes;
  std::string line;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapedLineTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedLineTest, ShowsEveryByte) {
  EXPECT_EQ(EscapedLine(GetParam().bytes), GetParam().line);
}

// In the Backslash row the input is the six characters C:\x00, not a zero byte. Doubling the
// backslash keeps the two apart, as a real zero byte gives a single one.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapedLineTest,
    testing::ValuesIn(std::vector<EscapeCase>{
        {"Printable", "Hello, World ~", "Hello, World ~"},
        {"Empty", "", ""},
        {"Nul", std::string("a\0b", 3), "a\\x00b"},
        {"LineBreaks", "1\r\n2\n", "1\\r\\n2\\n"},
        {"Tab", "a\tb", "a\\tb"},
        {"Backslash", "C:\\x00", "C:\\\\x00"},
        {"OtherControls", "\x01\x1b\x1f\x7f", "\\x01\\x1b\\x1f\\x7f"},
        {"UndefinedInWindows1252", "\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d"},
        {"DefinedHighBytes", "\x80\x9f\xa0\xe9\xff", "\x80\x9f\xa0\xe9\xff"},
    }),
    [](const testing::TestParamInfo<EscapeCase>& row) { return row.param.name; });

TEST(HexDumpTest, SixteenBytesALineWithOffsetsAndText) {
  // Built in pieces because a hex escape takes in all hex digits that follow: "\xff" directly
  // before "ABCDEF" would be read as one oversized number. The total is 5 + 1 + 2 + 10 = 18 bytes,
  // so two are left for the second line, which is padded to keep the text column in place.
  std::string bytes = "Hello";
  bytes += '\0';
  bytes +=
      "\n\xff"
      "ABCDEFGHIJ";
  EXPECT_EQ(HexDumpLines(bytes),
            (std::vector<std::string>{
                "0000  48 65 6c 6c 6f 00 0a ff  41 42 43 44 45 46 47 48  Hello..\xff"
                "ABCDEFGH",
                "0010  49 4a                                             IJ",
            }));
}

TEST(HexDumpTest, NoLinesForNoBytesAndOneLinePerSixteen) {
  EXPECT_TRUE(HexDumpLines("").empty());
  const std::vector<std::string> lines = HexDumpLines(std::string(kLargestReceived, 'z'));
  // 128 lines of 16 bytes make 2048, so the last one starts at 2032, which is 07f0.
  ASSERT_EQ(lines.size(), 128u);
  EXPECT_EQ(lines.back().substr(0, 6), "07f0  ");
}

TEST(HexTextTest, LowercaseWithoutBlanks) {
  // The blank after \xab ends the escape and is also a byte of the input, the 20 in the result.
  EXPECT_EQ(HexText(std::string("\x00\x7f\xab Z", 5)), "007fab205a");
}

// A zone of its own for the test's process: UTC+1 in winter, UTC+2 in summer (no zone files
// needed), and one with half hours west of UTC.
class ZoneTest : public testing::Test {
 protected:
  // In a POSIX rule a positive offset lies west of UTC, so CET-1 prints as +01:00 and NST+3:30 as
  // -03:30. tzset is needed because localtime_r need not look at TZ by itself.
  void Zone(const char* rule) {
    setenv("TZ", rule, 1);
    tzset();
  }
  // Runs after a failed assertion too, so the zone does not leak into later tests of the process.
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(ZoneTest, IsoLocalTimeToTheMicrosecondWithItsOffset) {
  Zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2026-12-22 06:47:36.662123456 UTC
  const std::int64_t winter = 1'797'922'056'662'123'456;
  // The rule's summer time runs from the last Sunday of March to the last of October, so July gets
  // two hours.
  EXPECT_EQ(IsoLocalTime(winter), "2026-12-22T07:47:36.662123+01:00");
  // 2026-07-01 00:00:00.000001 UTC
  EXPECT_EQ(IsoLocalTime(1'782'864'000'000'001'000), "2026-07-01T02:00:00.000001+02:00");
  Zone("NST+3:30");
  EXPECT_EQ(IsoLocalTime(winter), "2026-12-22T03:17:36.662123-03:30");
}

TEST(StatusTextTest, RowsAndCsvSayIt) {
  EXPECT_EQ(StatusText(RowStatus::kOk, 0), "ok");
  EXPECT_EQ(StatusText(RowStatus::kTooLong, 0), "too long, dropped");
  EXPECT_EQ(StatusText(RowStatus::kFailed, 10065), "failed 10065");
  // The CSV wording has no comma, which would otherwise split the status over two columns.
  EXPECT_EQ(CsvStatusText(RowStatus::kTooLong, 0), "dropped");
  EXPECT_EQ(CsvStatusText(RowStatus::kFailed, 10013), "failed 10013");
}

TEST_F(ZoneTest, CsvLineInTheHeadersColumns) {
  Zone("UTC0");
  EXPECT_EQ(CsvHeader(), "time,direction,peer,length,status,data_hex");
  DatagramLog log;
  const std::string bytes("A\0\xff", 3);
  NewDatagram datagram = testing_rows::Incoming(1'797'922'056'662'123'456, bytes, 9, 4321);
  log.Append(datagram);
  // The same datagram is changed and appended again; row 0 must still read as incoming and ok.
  datagram.direction = Direction::kOut;
  datagram.status = RowStatus::kFailed;
  datagram.code = 10013;
  log.Append(datagram);
  EXPECT_EQ(CsvLine(log.Row(0)), "2026-12-22T06:47:36.662123+00:00,in,10.0.0.9:4321,3,ok,4100ff");
  EXPECT_EQ(CsvLine(log.Row(1)),
            "2026-12-22T06:47:36.662123+00:00,out,10.0.0.9:4321,3,failed 10013,4100ff");
}

}  // namespace
}  // namespace capture
