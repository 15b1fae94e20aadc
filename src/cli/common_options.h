#pragma once
// The options several commands share: when to end (--count, --timeout) and how to print
// (--format, --pcap); and the exit status of a command that ended for a given reason.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/checked.h"
#include "cli/datagram_output.h"
#include "cli/duration.h"
#include "cli/exit_status.h"
#include "cli/option_parser.h"

namespace cli {

struct EndConditions {
  std::optional<std::uint64_t> count;  // end after this many datagrams
  std::optional<Duration> timeout;     // end after this long
};

struct OutputChoice {
  OutputFormat format = OutputFormat::kText;
  std::string pcapPath;  // empty: no capture file
};

// When the option `name` was given: its value read by parse (ParseCount, ParseDuration, ...) into
// `into`, or the reason it could not be. Nothing when all is well.
template <class Parse, class Target>
[[nodiscard]] std::optional<std::string> ReadGiven(const ParsedOptions& parsed,
                                                   const std::string& name, Parse parse,
                                                   Target& into) {
  if (!parsed.Has(name)) return std::nullopt;
  const auto value = parse(parsed.Value(name), "--" + name);
  if (!value) return value.Text();
  into = *value;
  return std::nullopt;
}

Checked<EndConditions> ReadEndConditions(const ParsedOptions& parsed);
Checked<OutputChoice> ReadOutputChoice(const ParsedOptions& parsed);

enum class EndReason {
  kCount,         // --count reached
  kTimeout,       // --timeout passed
  kStopped,       // SIGINT or SIGTERM
  kOutputClosed,  // the reader of stdout went away
};

// 0, except 1 when the time ran out before a --count was reached.
ExitStatus StatusOfEnd(EndReason reason, const EndConditions& conditions);

}  // namespace cli
