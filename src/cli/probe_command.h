#pragma once
// `pellow-cli probe HOST PORT`: the link test against any echo server, through the link test's
// own engine, from a socket of its own; the results on stdout as the program words them (text)
// or as its JSON, and an exit status that says whether the limits given were kept. With --stamp
// the probes are STAMP's (RFC 8762) toward a STAMP or TWAMP-Light reflector (port 862 unless
// given), with the loss split by direction.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/checked.h"
#include "cli/cli_services.h"
#include "cli/duration.h"
#include "cli/exit_status.h"
#include "cli/option_parser.h"
#include "cli/probe_targets_options.h"
#include "linktest/probe_engine.h"
#include "udp/reach_settings.h"

namespace cli {

struct ProbeOptions {
  std::string host;
  std::uint16_t port = 0;
  linktest::ProbeSettings settings;
  std::optional<double> maxLossPercent;
  std::optional<Duration> maxRtt;  // against the 99th percentile
  std::uint16_t fromPort = 0;
  bool json = false;
  udp::ReachSettings reach;  // --broadcast, --iface, --ttl, --no-loop, -6
  AgentOptions agent;        // many targets at once, --interval, --metrics
};

Checked<ProbeOptions> ReadProbeOptions(const ParsedOptions& parsed);

// Each limit given that the results miss, as a line that says by how much.
std::vector<std::string> MissedLimits(const linktest::LinkResults& results,
                                      const ProbeOptions& options);

// Within the limits (0), a limit missed (4), or no echo at all (1).
ExitStatus JudgeResults(const linktest::LinkResults& results, const ProbeOptions& options);

ExitStatus ProbeLink(const ProbeOptions& options, CliServices& services);

}  // namespace cli
