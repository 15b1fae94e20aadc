/*
 * Converts IPv4 and IPv6 addresses between text and bytes by hand, without locale or system calls.
 * The parsers take the whole text or return nothing, so trailing characters are a failure. The
 * IPv6 parser hands a dotted tail to the IPv4 parser, and the IPv6 printer hands mapped addresses
 * to the IPv4 printer, so both forms follow the same IPv4 rules. No state is kept between calls.
 */
#include "platform/winsock/address_text.h"

#include <cstdint>
#include <cstdio>

namespace winsock {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Ten zero bytes and two of 0xFF; the IPv4 address follows in bytes 12 to 15.
constexpr std::array<unsigned char, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

std::optional<Ipv4Bytes> ParseIpv4Text(std::string_view text) {
  Ipv4Bytes bytes{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < bytes.size(); ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    const std::size_t start = at;
    unsigned value = 0;
    // Stops after three digits, so value stays below 1000. In "1234" the "4" is left over and
    // fails the test for a dot or for the end of the text.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    const std::size_t digits = at - start;
    // A leading zero would read as octal to inet_addr; the strict form refuses it.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
    bytes[part] = static_cast<unsigned char>(value);
  }
  if (at != text.size()) return std::nullopt;
  return bytes;
}

std::optional<Ipv6Bytes> ParseIpv6Text(std::string_view text) {
  // Groups are packed from the left as they are read; the zeros that "::" stands for are put in
  // only at the end, when their number is known.
  std::array<std::uint16_t, 8> groups{};
  std::size_t count = 0;
  std::optional<std::size_t> gap;  // where "::" stands, counted in groups
  std::size_t at = 0;
  if (text.starts_with("::")) {
    gap = 0;
    at = 2;
  } else if (text.starts_with(":")) {
    return std::nullopt;
  }
  while (at < text.size()) {
    if (count == groups.size()) return std::nullopt;
    const std::size_t start = at;
    unsigned value = 0;
    while (at < text.size() && HexDigit(text[at]) >= 0 && at - start < 4) {
      value = value * 16 + static_cast<unsigned>(HexDigit(text[at]));
      ++at;
    }
    if (at < text.size() && text[at] == '.') {
      // A dotted IPv4 tail fills the last two groups.
      if (count > groups.size() - 2) return std::nullopt;
      const auto tail = ParseIpv4Text(text.substr(start));
      if (!tail) return std::nullopt;
      groups[count++] = static_cast<std::uint16_t>((*tail)[0] << 8 | (*tail)[1]);
      groups[count++] = static_cast<std::uint16_t>((*tail)[2] << 8 | (*tail)[3]);
      at = text.size();
      break;
    }
    if (at == start) return std::nullopt;
    groups[count++] = static_cast<std::uint16_t>(value);
    if (at == text.size()) break;
    if (text[at] != ':') return std::nullopt;
    ++at;
    if (at < text.size() && text[at] == ':') {
      if (gap) return std::nullopt;
      // The gap lies before the next group to be read; a text ending in "::" leaves it after the
      // last one.
      gap = count;
      ++at;
    } else if (at == text.size()) {
      return std::nullopt;  // a single trailing colon
    }
  }
  if (gap) {
    // "::" stands for at least one group.
    if (count == groups.size()) return std::nullopt;
    // Moves the groups after the gap to the end. For "1::2:3" count is 3 and the gap is 1, so 3
    // goes to group 7 and 2 to group 6, and groups 1 to 5 are zero. Going from the back keeps a
    // group from being overwritten before it is moved, and the check above ensures that source and
    // target differ, as the zeroing would otherwise erase the group.
    const std::size_t moved = count - *gap;
    for (std::size_t i = 0; i < moved; ++i) {
      groups[groups.size() - 1 - i] = groups[count - 1 - i];
      groups[count - 1 - i] = 0;
    }
  } else if (count != groups.size()) {
    return std::nullopt;
  }
  Ipv6Bytes bytes{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    bytes[2 * i] = static_cast<unsigned char>(groups[i] >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(groups[i] & 0xFF);
  }
  return bytes;
}

std::string Ipv4Text(const Ipv4Bytes& address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
  return text;
}

std::string Ipv6Text(const Ipv6Bytes& address) {
  if (IsV4Mapped(address)) return "::ffff:" + Ipv4Text(MappedIpv4(address));
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i] = static_cast<unsigned>(address[2 * i]) << 8 | address[2 * i + 1];
  }
  // One past the last index, so without a run of two or more zero groups the loop below never
  // writes "::".
  std::size_t bestStart = groups.size();
  std::size_t bestLength = 1;  // a lone zero group is written out
  for (std::size_t i = 0; i < groups.size();) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < groups.size() && groups[end] == 0) ++end;
    // Strictly greater, so the first of equal runs wins.
    if (end - i > bestLength) {
      bestStart = i;
      bestLength = end - i;
    }
    i = end;
  }
  std::string text;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i == bestStart) {
      text += "::";
      // The loop's own step passes the last group of the run. In 2001:db8::1 the run starts at 2
      // with length 5, so i becomes 6 and then 7.
      i += bestLength - 1;
      continue;
    }
    // No colon is added at the start or right after "::", which already ends in one.
    if (!text.empty() && text.back() != ':') text += ':';
    char group[5];
    std::snprintf(group, sizeof group, "%x", groups[i]);
    text += group;
  }
  return text;
}

bool IsV4Mapped(const Ipv6Bytes& address) {
  for (std::size_t i = 0; i < kMappedPrefix.size(); ++i) {
    if (address[i] != kMappedPrefix[i]) return false;
  }
  return true;
}

Ipv6Bytes V4Mapped(const Ipv4Bytes& address) {
  Ipv6Bytes mapped{};
  for (std::size_t i = 0; i < kMappedPrefix.size(); ++i) mapped[i] = kMappedPrefix[i];
  for (std::size_t i = 0; i < address.size(); ++i) mapped[12 + i] = address[i];
  return mapped;
}

// Does not check the prefix; for an address that is not mapped the result is just its last four
// bytes, so test with IsV4Mapped first.
Ipv4Bytes MappedIpv4(const Ipv6Bytes& address) {
  return {address[12], address[13], address[14], address[15]};
}

}  // namespace winsock
