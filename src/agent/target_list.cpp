/*
 * Turns target text into checked TargetSpec values. ParseTargetsText cuts a file into lines and
 * hands the first word of each to ParseTargetOperand, which splits host from port; what follows on
 * the line replaces the default name. A fault travels as the string alternative of the variant,
 * and the first one ends the parse. FindDuplicate comes last, over the whole list. Hosts stay
 * plain text throughout: nothing here resolves them.
 */
#include "agent/target_list.h"

#include <charconv>
#include <set>
#include <utility>

namespace agent {

namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint16_t> PortOf(std::string_view text) {
  // At most five digits keep the value within 99999, so from_chars cannot overflow and its result
  // needs no check. Signs and blanks fail AllDigits; leading zeros pass, so "00080" is 80.
  if (!AllDigits(text) || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A name goes into label values and output lines: printable ASCII only, so that neither a
// scrape nor a terminal can be steered by what a file holds.
bool IsPrintableName(std::string_view name) {
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; elsewhere
    // they fail the second.
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

std::string HostPortText(const std::string& host, std::uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool LooksLikeHostPort(std::string_view text) {
  if (text.starts_with("[")) return text.find("]:") != std::string_view::npos;
  const std::size_t colon = text.find(':');
  // Exactly one colon: "::1" has more and counts as a bare host, while "host:" passes here and is
  // refused later by ParseTargetOperand.
  return colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos;
}

std::variant<TargetSpec, std::string> ParseTargetOperand(std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  TargetSpec target;
  std::string_view portText;
  if (text.starts_with("[")) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return quoted + " is not [HOST]:PORT";
    }
    // For "[::1]:5000" close is 4: the host is the three characters from 1, and the port text
    // starts at 6.
    target.host = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return quoted + " is not HOST:PORT";
    if (text.find(':') != colon) return quoted + " has an IPv6 host: write it as [HOST]:PORT";
    target.host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
  }
  if (target.host.empty()) return quoted + " has no host";
  const std::optional<std::uint16_t> port = PortOf(portText);
  if (!port) return quoted + " has no valid port (1 to 65535)";
  target.port = *port;
  // Built from the parsed parts, so the port loses leading zeros: "host:0080" is named "host:80".
  target.name = HostPortText(target.host, target.port);
  return target;
}

std::optional<std::string> FindDuplicate(const std::vector<TargetSpec>& targets) {
  std::set<std::pair<std::string, std::uint16_t>> places;
  std::set<std::string> names;
  for (const TargetSpec& target : targets) {
    // Places are tested before names: two equal operands without names clash in both, and the
    // message then speaks of the place.
    if (!places.emplace(target.host, target.port).second) {
      return HostPortText(target.host, target.port) + " is listed twice";
    }
    // A given name can also clash with another target's default, as in "a:1" followed by "b:2
    // a:1".
    if (!names.insert(target.name).second) return "the name '" + target.name + "' is used twice";
  }
  return std::nullopt;
}

std::variant<std::vector<TargetSpec>, std::string> ParseTargetsText(std::string_view text) {
  std::vector<TargetSpec> targets;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // An empty rest ends the loop, so a final line break adds no line; blank and comment lines
    // still count in lineNumber.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    line = Trim(line);
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    std::size_t split = 0;
    while (split < line.size() && !IsBlank(line[split])) ++split;
    auto parsed = ParseTargetOperand(line.substr(0, split));
    if (auto* fault = std::get_if<std::string>(&parsed)) return where + *fault;
    TargetSpec target = std::get<TargetSpec>(std::move(parsed));
    const std::string_view name = Trim(line.substr(split));
    if (!name.empty()) {
      if (name.size() > kMaxNameLength) {
        return where + "the name is longer than " + std::to_string(kMaxNameLength) + " characters";
      }
      // A blank inside the name fails here too, since a space is 0x20.
      if (!IsPrintableName(name)) {
        return where + "the name must be one word of printable ASCII characters";
      }
      target.name = std::string(name);
    }
    // Tested before adding: target 10,000 is accepted, the next one is refused.
    if (targets.size() == kMaxTargets) {
      return where + "more than " + std::to_string(kMaxTargets) + " targets";
    }
    targets.push_back(std::move(target));
  }
  if (const std::optional<std::string> duplicate = FindDuplicate(targets)) return *duplicate;
  return targets;
}

}  // namespace agent
