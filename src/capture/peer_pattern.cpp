/*
 * Reads a peer filter's text into a PeerPattern and tests peers against it. ParsePeerPattern tries
 * a port alone first, then splits off the port, then the prefix length, and leaves the rest to
 * ParseHost. The pattern is set only on success; each refusal returns with the reason in problem
 * instead. Both the parser and Matches pass addresses through ToRaw, so they compare the same
 * form.
 */
#include "capture/peer_pattern.h"

#include <charconv>

#include "capture/address_conversion.h"

namespace capture {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::optional<unsigned> WholeNumber(std::string_view text) {
  unsigned value = 0;
  // Six digits at most, so the value cannot overflow and the caller can still name a number such
  // as 70000 as too large. Signs, blanks and trailing characters are refused.
  if (text.empty() || text.size() > 6) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The port after an address, or the reason.
std::optional<std::uint16_t> PortOf(std::string_view text, std::string_view whole,
                                    std::string& problem) {
  const auto value = WholeNumber(text);
  if (!value) {
    problem = Quoted(whole) + " has no port after ':'";
    return std::nullopt;
  }
  if (*value > 65535) {
    problem = "port " + std::string(text) + " is over 65535";
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*value);
}

}  // namespace

bool PeerPattern::Matches(const udp::NetAddress& peer) const {
  if (port && peer.Port() != *port) return false;
  if (anyAddress) return true;
  const RawAddress raw = ToRaw(peer);  // a mapped address is its IPv4 one here
  if (raw.ipv6 != ipv6) return false;
  if (scopeId != 0 && raw.scopeId != scopeId) return false;
  const int whole = prefixBits / 8;
  for (int i = 0; i < whole; ++i) {
    if (raw.bytes[static_cast<std::size_t>(i)] != bytes[static_cast<std::size_t>(i)]) {
      return false;
    }
  }
  const int rest = prefixBits % 8;
  // Must return before the masked read: with /128, whole is 16, one past the end of bytes.
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (raw.bytes[static_cast<std::size_t>(whole)] & mask) ==
         (bytes[static_cast<std::size_t>(whole)] & mask);
}

PeerPatternParse ParsePeerPattern(std::string_view text) {
  PeerPatternParse result;
  const std::string_view whole = text;
  if (text.empty()) {
    result.problem = "an address, a port or a prefix";
    return result;
  }
  PeerPattern pattern;
  // A port alone.
  if (text.starts_with(':') && text.find(':', 1) == std::string_view::npos) text.remove_prefix(1);
  if (AllDigits(text)) {
    const auto port = PortOf(text, whole, result.problem);
    if (!port) return result;
    // anyAddress keeps its default of true, so Matches looks at the port alone.
    pattern.port = port;
    result.pattern = pattern;
    return result;
  }
  // The port test may have dropped a leading ':'; the address forms need the text as it was given.
  text = whole;
  std::string_view host = text;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      result.problem = Quoted(whole) + " has no ']'";
      return result;
    }
    host = text.substr(1, close - 1);
    const std::string_view after = text.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) {
        result.problem = Quoted(whole) + " has more after ']'";
        return result;
      }
      pattern.port = PortOf(after.substr(1), whole, result.problem);
      if (!pattern.port) return result;
    }
  } else if (const std::size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    // One colon parts an IPv4 address (or prefix) from its port; more are IPv6 alone.
    host = text.substr(0, colon);
    pattern.port = PortOf(text.substr(colon + 1), whole, result.problem);
    if (!pattern.port) return result;
  }
  std::optional<int> prefix;
  if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
    const auto bits = WholeNumber(host.substr(slash + 1));
    if (!bits) {
      result.problem = Quoted(whole) + " has no prefix length after '/'";
      return result;
    }
    prefix = static_cast<int>(*bits);
    host = host.substr(0, slash);
  }
  const std::optional<udp::NetAddress> address = udp::NetAddress::ParseHost(host, 0);
  if (!address) {
    result.problem = Quoted(whole) + " is not an address, a port or a prefix";
    return result;
  }
  const RawAddress raw = ToRaw(*address);
  pattern.anyAddress = false;
  pattern.ipv6 = raw.ipv6;
  pattern.bytes = raw.bytes;
  pattern.scopeId = raw.scopeId;
  const int most = raw.ipv6 ? 128 : 32;
  if (prefix && *prefix > most) {
    result.problem =
        "prefix /" + std::to_string(*prefix) + " is longer than " + std::to_string(most) + " bits";
    return result;
  }
  // Without a '/', all bits must match: one address.
  pattern.prefixBits = prefix.value_or(most);
  result.pattern = pattern;
  return result;
}

}  // namespace capture
