/*
 * Turns captured rows into text: escaped lines, hex dumps, ISO times and CSV lines. EscapedLine
 * and the text column of the dump share one test for unprintable bytes, so they agree on what is
 * hidden. A CSV line is put together from the time, direction, status and hex functions here. A
 * caller with many rows hands the same IsoTimeFormatter to each CsvLine call, because the
 * formatter keeps the last second it worked out and changes with each new one.
 */
#include "capture/row_text.h"

#include <ctime>

namespace capture {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kCapitalHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kDumpWidth = 16;

bool ShownAsEscape(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
         byte == 0x90 || byte == 0x9D;
}

void AppendHexByte(std::string& text, unsigned char byte, const char* digits = kHexDigits) {
  text += digits[byte >> 4];
  text += digits[byte & 0x0F];
}

// Keeps the last two decimal digits: 5 gives "05", 123 gives "23". The value must not be negative,
// as its remainders would then fall below '0'.
std::string TwoDigits(int value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

std::string EscapedLine(std::string_view bytes) { return EscapedLine(bytes, Unseen::kAsThey); }

std::string EscapedLine(std::string_view bytes, Unseen unseen) {
  const bool escapeUnseen = unseen == Unseen::kEscaped;
  // One form of escape in a line: the screen's capitals for every byte it escapes.
  const char* digits = escapeUnseen ? kCapitalHexDigits : kHexDigits;
  std::string line;
  line.reserve(bytes.size());
  for (const char c : bytes) {
    // Where char is signed, 0xA0 would be -96 and the comparisons with 0xA0 and 0xAD below would
    // not match.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '\t':
        line += "\\t";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\\':
        line += "\\\\";
        break;
      default:
        if (ShownAsEscape(byte) || (escapeUnseen && (byte == 0xA0 || byte == 0xAD))) {
          line += "\\x";
          AppendHexByte(line, byte, digits);
        } else {
          line += c;
        }
    }
  }
  return line;
}

std::vector<std::string> HexDumpLines(std::string_view bytes) {
  std::vector<std::string> lines;
  // Chosen once for the whole dump so that the columns line up. At 0x10000 bytes the last line
  // starts at 0xFFF0 and four digits do; one byte more starts a line at 0x10000.
  const int offsetDigits = bytes.size() > 0x10000 ? 8 : 4;
  for (std::size_t start = 0; start < bytes.size(); start += kDumpWidth) {
    const std::string_view piece = bytes.substr(start, kDumpWidth);
    std::string line;
    // Highest digit first: with four digits the shift runs 12, 8, 4, 0, so 0x01a0 comes out as
    // "01a0".
    for (int shift = 4 * (offsetDigits - 1); shift >= 0; shift -= 4) {
      line += kHexDigits[(start >> shift) & 0x0F];
    }
    line += ' ';
    for (std::size_t i = 0; i < kDumpWidth; ++i) {
      line += i == kDumpWidth / 2 ? "  " : " ";
      if (i < piece.size()) {
        AppendHexByte(line, static_cast<unsigned char>(piece[i]));
      } else {
        // A short last line is filled with blanks so that its text column starts where the others
        // do.
        line += "  ";
      }
    }
    line += "  ";
    for (const char c : piece) line += ShownAsEscape(static_cast<unsigned char>(c)) ? '.' : c;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string HexText(std::string_view bytes) {
  std::string text(2 * bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text[2 * i] = kHexDigits[byte >> 4];
    text[2 * i + 1] = kHexDigits[byte & 0x0F];
  }
  return text;
}

std::string IsoLocalTime(std::int64_t timeNs) { return IsoTimeFormatter().Format(timeNs); }

std::string IsoTimeFormatter::Format(std::int64_t timeNs) {
  std::int64_t seconds = timeNs / 1'000'000'000;
  std::int64_t nanoseconds = timeNs % 1'000'000'000;
  // Division rounds toward zero, so a time before 1970 leaves a negative remainder: -1 ns gives 0
  // s and -1 ns, turned here into -1 s and 999,999,999 ns.
  if (nanoseconds < 0) {
    nanoseconds += 1'000'000'000;
    --seconds;
  }
  // second_ starts at 0, which is a real second too; without known_ a first time within it would
  // come out with no date and no offset.
  if (!known_ || seconds != second_) {
    const auto whole = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&whole, &local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    whole_.assign(text, length);
    const long offsetMinutes = local.tm_gmtoff / 60;
    // The sign is written apart from the digits: -12600 s is -210 minutes, so size is 210 and the
    // text "-03:30".
    const long size = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    offset_.assign(1, offsetMinutes < 0 ? '-' : '+');
    offset_ += TwoDigits(static_cast<int>(size / 60));
    offset_ += ':';
    offset_ += TwoDigits(static_cast<int>(size % 60));
    second_ = seconds;
    known_ = true;
  }
  // The added million keeps the leading zeros: 42,000 ns gives "1000042", and the append from
  // index 1 drops the 1, leaving "000042". Anything below a microsecond is cut off, not rounded.
  const std::string micro = std::to_string(1'000'000 + nanoseconds / 1000);
  std::string iso = whole_;
  iso += '.';
  iso.append(micro, 1);
  iso += offset_;
  return iso;
}

std::string_view DirectionText(Direction direction) {
  return direction == Direction::kIn ? "in" : "out";
}

std::string StatusText(RowStatus status, std::uint16_t code) {
  switch (status) {
    case RowStatus::kOk:
      return "ok";
    case RowStatus::kTooLong:
      return "too long, dropped";
    case RowStatus::kFailed:
      return "failed " + std::to_string(code);
  }
  return {};
}

std::string CsvStatusText(RowStatus status, std::uint16_t code) {
  // The text on screen for this status holds a comma, which would split the CSV field in two.
  return status == RowStatus::kTooLong ? "dropped" : StatusText(status, code);
}

std::string_view CsvHeader() { return "time,direction,peer,length,status,data_hex"; }

std::string CsvLine(const LoggedDatagram& row) {
  IsoTimeFormatter times;
  return CsvLine(row, times);
}

std::string CsvLine(const LoggedDatagram& row, IsoTimeFormatter& times) {
  std::string line = times.Format(row.timeNs);
  line += ',';
  line += DirectionText(row.direction);
  line += ',';
  // The row must have a peer, as it is dereferenced here.
  line += row.peer->Text();
  line += ',';
  line += std::to_string(row.length);
  line += ',';
  line += CsvStatusText(row.status, row.code);
  line += ',';
  line += HexText(row.bytes);
  return line;
}

}  // namespace capture
