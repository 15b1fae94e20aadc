/*
 * Turns what was typed and ticked in the find boxes into filter criteria, or into a short reason
 * why it cannot be done. ChooseRows first decides whether anything is asked at all, then reads
 * bytes, peer and directions in that order and stops at the first problem; ParsePeer does the
 * address part.
 */
#include "logwindow/log_find.h"

#include <charconv>

namespace logwindow {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The whole text must be a number: an empty text, a sign, a blank, trailing characters as in "80x"
// or a value such as 65536 gives nothing.
std::optional<std::uint16_t> PortOf(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

// "[::1]:5060" gives host "::1" and port 5060, and "[::1]" the same host with port 0. A colon with
// no digits after it is refused.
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
  // The peer is trimmed but the bytes are not, so a single blank in the find box is a search for a
  // blank. Hex ticked with no bytes asks for nothing.
  choice.filtering = !input.bytes.empty() || !Trimmed(input.peer).empty() || !bothWays;
  if (!choice.filtering) return choice;
  capture::RowCriteria criteria;
  if (input.hex) {
    auto hex = capture::RowCriteria::Hex(input.bytes);
    if (!hex) {
      choice.problem = "Find: hex digits in pairs";
      return choice;
    }
    criteria = std::move(*hex);
  } else {
    criteria = capture::RowCriteria::Text(input.bytes);
  }
  if (!Trimmed(input.peer).empty()) {
    criteria.peer = ParsePeer(input.peer);
    if (!criteria.peer) {
      choice.problem = "Peer: not an address";
      return choice;
    }
  }
  // Returning without criteria while filtering is set makes the window show no rows.
  if (!input.in && !input.out) {
    choice.problem = "Neither in nor out";
    return choice;
  }
  if (!bothWays) criteria.direction = input.in ? capture::Direction::kIn : capture::Direction::kOut;
  choice.criteria = std::move(criteria);
  return choice;
}

}  // namespace logwindow
