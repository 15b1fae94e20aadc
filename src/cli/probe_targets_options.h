#pragma once
// What `probe` takes to probe many targets at once: `HOST:PORT` operands, a targets file
// (re-read on SIGHUP), a report interval and the metrics address. A plain `probe HOST PORT`
// without --metrics stays the single link test it always was (with --interval, its own lines).

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/target_list.h"
#include "cli/checked.h"
#include "cli/duration.h"
#include "cli/option_parser.h"

namespace cli {

inline constexpr OptionSpec kTargetsOption{
    "targets", 0, "FILE",
    "probe the targets of FILE, one 'host:port [name]'\na line; re-read on SIGHUP"};
inline constexpr OptionSpec kReportIntervalOption{
    "interval", 'i', "DURATION", "a line per target this often, with the\nlast minute's figures"};

struct AgentOptions {
  // Probing through the many-target runner: HOST:PORT operands, --targets or --metrics given.
  bool many = false;
  std::vector<agent::TargetSpec> targets;  // the operands, as targets
  std::string targetsFile;
  std::optional<Duration> interval;
  std::string metrics;  // ADDRESS:PORT, checked; empty for none
};

// The operands and options of the many-target runner. hostAndPort: the operands are the plain
// HOST PORT pair, left to the caller.
Checked<AgentOptions> ReadAgentOptions(const ParsedOptions& parsed, bool& hostAndPort);

// The targets of a file, read whole (refused when larger than agent::kMaxTargetsFileBytes), or
// the reason it cannot be had: "FILE: line 3: ...".
std::variant<std::vector<agent::TargetSpec>, std::string> ReadTargetsFile(const std::string& path);

}  // namespace cli
