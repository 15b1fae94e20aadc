#pragma once
// `pellow-cli replay FILE HOST PORT`: the UDP payloads of a capture file sent to one host and
// port from a socket of its own, at the captured gaps (scaled) or at a rate, with a summary of
// what was sent, what failed and what could not be replayed.

#include <cstdint>
#include <string>

#include "cli/checked.h"
#include "cli/cli_services.h"
#include "cli/exit_status.h"
#include "cli/option_parser.h"
#include "packets/replayer.h"
#include "udp/reach_settings.h"

namespace cli {

struct ReplayCommandOptions {
  packets::ReplayOptions replay;
  std::string host;
  std::uint16_t port = 0;
  std::uint16_t fromPort = 0;
  udp::ReachSettings reach;
};

Checked<ReplayCommandOptions> ReadReplayOptions(const ParsedOptions& parsed);

ExitStatus ReplayCapture(const ReplayCommandOptions& options, CliServices& services);

}  // namespace cli
