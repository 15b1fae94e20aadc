#pragma once
// `--metrics ADDRESS:PORT`, shared by probe, listen and run: where /metrics is served. The
// address is a literal of this host (no name is looked up for a listening socket): an IPv4
// address, or an IPv6 one in brackets; port 0 takes any free port, said on stderr.

#include <memory>
#include <string>

#include "cli/checked.h"
#include "cli/option_parser.h"
#include "cli/status_output.h"

namespace agent {
class MetricsEndpoint;
}

namespace cli {

inline constexpr OptionSpec kMetricsOption{
    "metrics", 0, "ADDRESS:PORT",
    "serve the figures to Prometheus at\nhttp://ADDRESS:PORT/metrics"};

// The option's value checked, or empty when it was not given.
Checked<std::string> ReadMetricsAddress(const ParsedOptions& parsed);

// Starts serving at address (checked by ReadMetricsAddress) and says where on err ("metrics on
// http://127.0.0.1:9470/metrics"); nothing, with the reason said, when it cannot listen.
std::unique_ptr<agent::MetricsEndpoint> StartMetrics(const std::string& address,
                                                     const StatusOutput& err,
                                                     const std::string& prefix);

}  // namespace cli
