#pragma once
// `pellow-cli probe` against many targets at once: each target its own link test at the rate
// given, with its own schedule and figures, all sending from one socket per address family and
// reading through one capture reader per socket; an echo finds its target by the run id its
// probe carries. Runs until --count is reached by every target, or until stopped (the first
// SIGINT or SIGTERM waits one timeout for the last echoes, a second ends it at once). A targets
// file is re-read on SIGHUP: targets kept go on counting, new ones start, removed ones end with
// their results. Optionally a line per target per --interval, and the figures served to
// Prometheus with --metrics.

#include "cli/cli_services.h"
#include "cli/exit_status.h"

namespace cli {

struct ProbeOptions;

ExitStatus ProbeTargets(const ProbeOptions& options, CliServices& services);

}  // namespace cli
