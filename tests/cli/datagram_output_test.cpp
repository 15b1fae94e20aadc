// Received datagrams as pellow-cli prints them: the text, hex and json records to the byte
// (escapes, Windows-1252 converted for the terminal, statuses), JSON strings that keep one object
// on one line, and the data output's flushing per record into a pipe.

#include "cli/datagram_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "cli/data_output.h"
#include "cli/json_text.h"

namespace cli {
namespace {

// 2026-12-22 07:47:36.662123456 UTC
constexpr std::int64_t kTime = 1'797'925'656'662'123'456;

// Formats single records against a fixed time, peer and time zone, so that the expected lines can
// be written out to the byte.
class RecordTest : public testing::Test {
 protected:
  // The expected times end in +00:00 whatever the machine's zone. times_ is a member and so is
  // built before this runs; the zone therefore has to be looked up when a time is formatted, not
  // when the formatter is made. tzset makes the C library take up the changed variable.
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  // A length of 0 means the size of bytes. Another value describes a datagram longer than the
  // bytes kept of it. The row only points at the peer and views the bytes, so both have to outlive
  // the AppendRecord call; a temporary string in the caller's expression does.
  std::string Record(OutputFormat format, std::string_view bytes,
                     capture::RowStatus status = capture::RowStatus::kOk,
                     std::uint32_t length = 0) {
    capture::LoggedDatagram row;
    row.timeNs = kTime;
    row.status = status;
    row.length = length != 0 ? length : static_cast<std::uint32_t>(bytes.size());
    row.peer = &peer_;
    row.bytes = bytes;
    std::string out;
    AppendRecord(out, format, row, times_);
    return out;
  }

  udp::NetAddress peer_ = *udp::NetAddress::ParseHost("127.0.0.1", 40000);
  capture::IsoTimeFormatter times_;
};

// The length counts the bytes received, not the characters printed: the second record says 8
// though its escaped text is far longer.
TEST_F(RecordTest, TextIsTimePeerLengthAndEscapedText) {
  EXPECT_EQ(Record(OutputFormat::kText, "Hello"),
            "2026-12-22T07:47:36.662123+00:00 127.0.0.1:40000 5 Hello\n");
  // Control bytes escaped, the backslash doubled, 0xE9 and 0x80 in UTF-8, 0x81 (undefined in
  // Windows-1252) escaped.
  EXPECT_EQ(Record(OutputFormat::kText, std::string("\x00\t\r\n\\\xe9\x80\x81", 8)),
            "2026-12-22T07:47:36.662123+00:00 127.0.0.1:40000 8 "
            "\\x00\\t\\r\\n\\\\\xc3\xa9\xe2\x82\xac\\x81\n");
  // An empty datagram keeps the blank after its length, so the fields before the text stay in
  // place.
  EXPECT_EQ(Record(OutputFormat::kText, ""),
            "2026-12-22T07:47:36.662123+00:00 127.0.0.1:40000 0 \n");
}

TEST_F(RecordTest, TooLongShowsItsStatusAndRealLength) {
  EXPECT_EQ(Record(OutputFormat::kText, "AAAA", capture::RowStatus::kTooLong, 3000),
            "2026-12-22T07:47:36.662123+00:00 127.0.0.1:40000 3000 [too long, dropped] AAAA\n");
}

// The dump follows the same line that the text format prints.
TEST_F(RecordTest, HexAddsAnIndentedDump) {
  EXPECT_EQ(Record(OutputFormat::kHex, "Hello"),
            "2026-12-22T07:47:36.662123+00:00 127.0.0.1:40000 5 Hello\n"
            "  0000  48 65 6c 6c 6f                                    Hello\n");
  // The 20 bytes fill one row of 16 and leave 4 for the row at 0x0010. NUL is a dot in the dump's
  // text column but \x00 in the line above it, and 0xE9 is shown as its character in both.
  EXPECT_EQ(Record(OutputFormat::kHex, std::string("Hi\x00\xe9 123456789abcdef", 20)),
            "2026-12-22T07:47:36.662123+00:00 127.0.0.1:40000 20 Hi\\x00\xc3\xa9 123456789abcdef\n"
            "  0000  48 69 00 e9 20 31 32 33  34 35 36 37 38 39 61 62  Hi.\xc3\xa9 123456789ab\n"
            "  0010  63 64 65 66                                       cdef\n");
}

TEST_F(RecordTest, JsonIsOneObjectALine) {
  EXPECT_EQ(Record(OutputFormat::kJson, std::string("a\"\\\x00\x1f\x7f\x81\xe9\x80", 9)),
            "{\"time\":\"2026-12-22T07:47:36.662123+00:00\",\"peer\":\"127.0.0.1:40000\","
            "\"length\":9,\"status\":\"ok\",\"hex\":\"61225c001f7f81e980\","
            "\"text\":\"a\\\"\\\\\\u0000\\u001f\\u007f\\u0081\xc3\xa9\xe2\x82\xac\"}\n");
  EXPECT_EQ(
      Record(OutputFormat::kJson, "\r\n\t\b\f"),
      "{\"time\":\"2026-12-22T07:47:36.662123+00:00\",\"peer\":\"127.0.0.1:40000\","
      "\"length\":5,\"status\":\"ok\",\"hex\":\"0d0a09080c\",\"text\":\"\\r\\n\\t\\b\\f\"}\n");
}

// Names are matched by case, so "JSON" is refused.
TEST(OutputFormatTest, ReadsTheThreeNames) {
  EXPECT_EQ(*ParseOutputFormat("text"), OutputFormat::kText);
  EXPECT_EQ(*ParseOutputFormat("hex"), OutputFormat::kHex);
  EXPECT_EQ(*ParseOutputFormat("json"), OutputFormat::kJson);
  EXPECT_EQ(ParseOutputFormat("JSON").Text(),
            "invalid format 'JSON' for --format (text, hex or json)");
}

// The two bytes C2 85 are one control character, U+0085, and are escaped as such; the accented
// letter after them stays in UTF-8.
TEST(JsonTextTest, EscapesControlsInUtf8Text) {
  std::string out;
  AppendJsonString(out, "a\"b\\\n\xc2\x85\xc3\xa9");
  EXPECT_EQ(out, "\"a\\\"b\\\\\\n\\u0085\xc3\xa9\"");
}

// Owns both ends of a pipe. The tests declare it before the DataOutput that writes to it, so the
// output is destroyed first and can still write what it holds.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int Write() const { return fds_[1]; }
  // What is in the pipe now, without waiting.
  std::string Drain() {
    std::string got;
    char buffer[4096];
    for (;;) {
      // A zero timeout makes poll return at once. Reading an empty pipe would block the test for
      // good, as the write end is open in this same process.
      pollfd fd{fds_[0], POLLIN, 0};
      if (poll(&fd, 1, 0) <= 0) return got;
      const ssize_t n = read(fds_[0], buffer, sizeof buffer);
      if (n <= 0) return got;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // With no read end left, writes to the pipe fail. /dev/null takes the closed descriptor's place
  // so that the destructor does not close the same number twice.
  void CloseRead() {
    close(fds_[0]);
    fds_[0] = open("/dev/null", O_RDONLY);
  }

 private:
  int fds_[2] = {-1, -1};
};

// The first Drain shows that a Write alone stays in the buffer; the record goes out once EndRecord
// is called.
TEST(DataOutputTest, APipeGetsEveryRecordAsItEnds) {
  Pipe pipe;
  EXPECT_EQ(DataOutput::FlushingFor(pipe.Write()), Flushing::kEveryRecord);
  DataOutput out(pipe.Write(), Flushing::kEveryRecord);
  out.Write("first ");
  EXPECT_EQ(pipe.Drain(), "");
  out.Write("line\n");
  out.EndRecord();
  EXPECT_EQ(pipe.Drain(), "first line\n");
}

TEST(DataOutputTest, AFileGetsLargeBlocks) {
  const int devNull = open("/dev/null", O_WRONLY);
  EXPECT_EQ(DataOutput::FlushingFor(devNull), Flushing::kWhenFull);
  close(devNull);
  Pipe pipe;
  {
    // The inner block ends the output's life before the last Drain, since its destructor is what
    // writes the held record.
    DataOutput out(pipe.Write(), Flushing::kWhenFull);
    out.Write("held\n");
    out.EndRecord();
    EXPECT_EQ(pipe.Drain(), "");
  }
  EXPECT_EQ(pipe.Drain(), "held\n");  // written when the output goes
}

TEST(DataOutputTest, AReaderGoneIsAnErrorNotASignal) {
  Pipe pipe;
  // By default SIGPIPE would end the whole test process at the failed write. Ignored, it leaves
  // the write to fail with EPIPE, which Error then reports.
  signal(SIGPIPE, SIG_IGN);
  pipe.CloseRead();
  DataOutput out(pipe.Write(), Flushing::kEveryRecord);
  out.Write("nobody reads\n");
  out.EndRecord();
  EXPECT_EQ(out.Error(), EPIPE);
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace cli
