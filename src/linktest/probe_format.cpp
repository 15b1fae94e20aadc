/*
 * Writes and reads the probe's fixed-width header at byte offsets shared by both directions.
 * BuildProbe fills the whole string with padding and lets WriteProbeHeader lay the header over it;
 * ParseProbe checks the size, the literal bytes, the three numbers and the padding, and returns a
 * header only when all of them fit.
 */
#include "linktest/probe_format.h"

#include <algorithm>
#include <cstring>

namespace linktest {
namespace {

constexpr char kMagic[] = "PELLOW ";
constexpr std::size_t kMagicSize = 7;
// Each offset is the one before it plus that field's width and a blank: 7 + 8 + 1 = 16, 16 + 10 +
// 1 = 27, and 27 + 20 = 47 ends the header.
constexpr std::size_t kRunIdAt = 7;
constexpr std::size_t kSequenceAt = 16;
constexpr std::size_t kSendTimeAt = 27;
constexpr char kHexDigits[] = "0123456789abcdef";

// Fills from the right with leading zeros; a value wider than the field would lose its top digits.
void WriteDecimal(std::uint64_t value, char* out, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

std::optional<std::uint64_t> ReadDecimal(const char* in, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    if (in[i] < '0' || in[i] > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(in[i] - '0');
    // Twenty digits can exceed 64 bits: 18446744073709551615 still passes, one more is refused
    // before the multiplication can wrap.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint32_t> ReadHex(const char* in) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = in[i];
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace

void WriteProbeHeader(const ProbeHeader& header, std::span<char, kProbeHeaderSize> out) {
  char* p = out.data();
  std::memcpy(p, kMagic, kMagicSize);
  for (std::size_t i = 0; i < 8; ++i)
    p[kRunIdAt + i] = kHexDigits[header.runId >> (28 - 4 * i) & 0xF];
  p[kRunIdAt + 8] = ' ';
  WriteDecimal(header.sequence, p + kSequenceAt, 10);
  p[kSequenceAt + 10] = ' ';
  WriteDecimal(header.sendTimeNs, p + kSendTimeAt, 20);
}

std::string BuildProbe(const ProbeHeader& header, std::size_t size) {
  std::string probe(std::max(size, kProbeHeaderSize), '.');
  WriteProbeHeader(header, std::span<char, kProbeHeaderSize>(probe.data(), kProbeHeaderSize));
  return probe;
}

std::optional<ProbeHeader> ParseProbe(std::span<const char> bytes) {
  // Comes first, as every fixed offset read below relies on at least 47 bytes.
  if (!IsProbeSize(bytes.size())) return std::nullopt;
  const char* p = bytes.data();
  if (std::memcmp(p, kMagic, kMagicSize) != 0) return std::nullopt;
  if (p[kRunIdAt + 8] != ' ' || p[kSequenceAt + 10] != ' ') return std::nullopt;
  const auto runId = ReadHex(p + kRunIdAt);
  const auto sequence = ReadDecimal(p + kSequenceAt, 10);
  const auto sendTime = ReadDecimal(p + kSendTimeAt, 20);
  if (!runId || !sequence || !sendTime) return std::nullopt;
  if (!std::all_of(p + kProbeHeaderSize, p + bytes.size(), [](char c) { return c == '.'; })) {
    return std::nullopt;
  }
  return ProbeHeader{*runId, *sequence, *sendTime};
}

}  // namespace linktest
