#pragma once
// The targets an agent probes: `HOST:PORT` operands and the lines of a targets file, read before
// any name is resolved. A targets file holds one `host:port [name]` a line; `#` starts a comment,
// blank lines are allowed, an IPv6 host is written in brackets (`[::1]:5000`). A target's name is
// what its metrics and results are labelled with; it defaults to the `host:port` as written.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace agent {

struct TargetSpec {
  std::string host;  // as written, without brackets
  std::uint16_t port = 0;
  std::string name;
  friend bool operator==(const TargetSpec&, const TargetSpec&) = default;
};

// The most targets one agent probes, and the longest name: bounds on what a file can make the
// process hold (a target takes about 60 KB: 10,000 of them 0.6 GB) and what a scrape serves.
inline constexpr std::size_t kMaxTargets = 10'000;
inline constexpr std::size_t kMaxNameLength = 128;
// A targets file larger than this is refused before it is read whole.
inline constexpr std::size_t kMaxTargetsFileBytes = 16u << 20;

// `host:port` or `[v6host]:port`; the reason when it is not one, as a line for the user.
std::variant<TargetSpec, std::string> ParseTargetOperand(std::string_view text);

// Whether text looks like a `host:port` operand rather than a bare host (an IPv6 address without
// brackets has colons but no port).
bool LooksLikeHostPort(std::string_view text);

// Every target of a file's text, or the first fault with its line number ("line 3: ...").
// Targets named twice (the same host:port, or the same name) are a fault too: the metrics of
// the two would be one series.
std::variant<std::vector<TargetSpec>, std::string> ParseTargetsText(std::string_view text);

// The same check for targets given as operands.
std::optional<std::string> FindDuplicate(const std::vector<TargetSpec>& targets);

// The target's `host:port` as the user writes it: brackets around an IPv6 host.
std::string HostPortText(const std::string& host, std::uint16_t port);

}  // namespace agent
