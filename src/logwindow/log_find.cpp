/*
 * Turns the find boxes and the direction ticks into row criteria, or into a problem text for the
 * user. The parts are settled in turn: the bytes or terms, then the peer, then the direction, and
 * the first problem ends the work. The result therefore has three forms: no filtering, filtering
 * with criteria, or filtering with a problem and the criteria not filled in.
 */
#include "logwindow/log_find.h"

#include <charconv>

#include "capture/filter_terms.h"

namespace logwindow {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::uint16_t> PortOf(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no sign or leading blank for an unsigned and stops at the first character
  // that is no digit, so "80x" fails on end, "-1" on error and 65536 on the range.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<udp::NetAddress> ParsePeer(std::string_view text) {
  text = Trimmed(text);
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::uint16_t port = 0;
    const std::string_view after = text.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return std::nullopt;
      const auto parsed = PortOf(after.substr(1));
      if (!parsed) return std::nullopt;
      port = *parsed;
    }
    // "[::1]:80" has its closing bracket at 4, so the three characters "::1" are the host; with
    // nothing after the bracket the port stays 0.
    return udp::NetAddress::ParseHost(text.substr(1, close - 1), port);
  }
  // One colon parts an IPv4 address from its port; more are an IPv6 address alone.
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
    const auto port = PortOf(text.substr(colon + 1));
    if (!port) return std::nullopt;
    return udp::NetAddress::ParseHost(text.substr(0, colon), *port);
  }
  return udp::NetAddress::ParseHost(text, 0);
}

FindChoice ChooseRows(const FindInput& input) {
  FindChoice choice;
  const bool bothWays = input.in && input.out;
  const std::string_view peerText = Trimmed(input.peer);
  choice.filtering = !input.bytes.empty() || !peerText.empty() || !bothWays;
  if (!choice.filtering) return choice;
  capture::RowCriteria criteria;
  // Hex digits with blanks between them are one run of bytes, as before the filter language.
  const bool oneHexRun = input.hex && capture::ParseHexBytes(input.bytes).has_value();
  if (input.terms && !oneHexRun) {
    capture::FilterParse parse = capture::ParseFilterTerms(
        input.bytes, input.hex ? capture::BareWords::kHex : capture::BareWords::kText);
    if (!parse.criteria) {
      choice.problem = "Find: " + parse.problem;
      return choice;
    }
    criteria = std::move(*parse.criteria);
    // The parse can find no term in a text that was not empty, so whether anything is asked for is
    // decided again.
    choice.filtering = !parse.empty || !peerText.empty() || !bothWays;
    if (!choice.filtering) return choice;
  } else if (input.hex) {
    auto hex = capture::RowCriteria::Hex(input.bytes);
    if (!hex) {
      choice.problem = "Find: hex digits in pairs";
      return choice;
    }
    criteria = std::move(*hex);
  } else {
    criteria = capture::RowCriteria::Text(input.bytes);
  }
  if (!peerText.empty()) {
    // A port alone first: digits alone would read as an IPv4 address, as inet_addr reads them.
    capture::PeerPatternParse pattern = capture::ParsePeerPattern(peerText);
    if (!pattern.pattern) {
      choice.problem = "Peer: " + pattern.problem;
      return choice;
    }
    // "5000" is a port at any address and skips ParsePeer. A pattern with an address that
    // ParsePeer cannot read leaves criteria.peer unset and goes into the list instead.
    if (!pattern.pattern->anyAddress) criteria.peer = ParsePeer(peerText);
    if (!criteria.peer) criteria.peers.push_back(*pattern.pattern);
  }
  if (!input.in && !input.out) {
    choice.problem = "Neither in nor out";
    return choice;
  }
  if (!bothWays) {
    const capture::Direction asked = input.in ? capture::Direction::kIn : capture::Direction::kOut;
    // The terms can name a direction of their own. One that contradicts the single tick could
    // match no row, so it is reported rather than shown as an empty table.
    if (criteria.direction && *criteria.direction != asked) {
      choice.problem = input.in ? "Find asks for out, only In is ticked"
                                : "Find asks for in, only Out is ticked";
      return choice;
    }
    criteria.direction = asked;
  }
  choice.criteria = std::move(criteria);
  return choice;
}

}  // namespace logwindow
