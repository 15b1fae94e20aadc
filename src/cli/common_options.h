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
