#pragma once
// Texts of a row for the screen, the clipboard and files. Bytes are Windows-1252 text, one byte
// per character, as everywhere inside the system.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/datagram.h"

namespace capture {

// The bytes as one line that shows every byte: printable characters as they are; TAB, CR and LF
// as \t, \r, \n; the backslash doubled, so the line reads back unambiguously; every other
// control byte (0x00-0x1F, 0x7F) and the five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) as \xNN in lowercase hex.
std::string EscapedLine(std::string_view bytes);

// For a line on screen: EscapedLine, and with kEscaped the two bytes a font shows as nothing,
// the no-break space (0xA0) and the soft hyphen (0xAD), escaped too, so that every byte of the
// datagram can be seen; there every escape is written with capital hex digits (\xAD, \x1F), so
// that an escape reads apart from the letters around it. Files, the clipboard and pellow-cli
// keep EscapedLine.
enum class Unseen : std::uint8_t { kAsThey, kEscaped };
std::string EscapedLine(std::string_view bytes, Unseen unseen);

// A hex and text dump, 16 bytes a line:
//   "0000  48 65 6c 6c 6f 00 0a ff  41 42 43 44 45 46 47 48  Hello...ABCDEFGH"
// four hex digits of offset (more when needed), the bytes in lowercase hex with an extra blank
// after the eighth, then the bytes as text with '.' for every byte EscapedLine would escape.
// No lines for no bytes.
std::vector<std::string> HexDumpLines(std::string_view bytes);

// The bytes in lowercase hex without blanks.
std::string HexText(std::string_view bytes);

// The time in ISO 8601, local time to the microsecond with the offset from UTC:
// "2026-12-22T07:47:36.662123+01:00". The zone is the process's (TZ) at the time of the call.
std::string IsoLocalTime(std::int64_t timeNs);

// IsoLocalTime for many times in a row (a file of rows): the date, the time to the second and
// the offset are worked out once per second of the times given.
class IsoTimeFormatter {
 public:
  std::string Format(std::int64_t timeNs);

 private:
  std::int64_t second_ = 0;
  bool known_ = false;
  std::string whole_;   // "2026-12-22T07:47:36"
  std::string offset_;  // "+01:00"
};

// "in" or "out".
std::string_view DirectionText(Direction direction);

// The status as rows show it: "ok", "too long, dropped", "failed 10054".
std::string StatusText(RowStatus status, std::uint16_t code);

// The status as CSV holds it: "ok", "dropped", "failed 10054".
std::string CsvStatusText(RowStatus status, std::uint16_t code);

// The header line of the CSV form, without line end: "time,direction,peer,length,status,data_hex".
std::string_view CsvHeader();

// One row as a CSV line without line end, in the header's columns. No field ever holds a comma
// or a quote, so none is quoted.
std::string CsvLine(const LoggedDatagram& row);
std::string CsvLine(const LoggedDatagram& row, IsoTimeFormatter& times);

}  // namespace capture
