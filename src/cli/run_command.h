#pragma once
// `pellow-cli run`: the tool's endpoint run exactly as the program runs it from the settings
// files of a folder: the same start and status texts, the same ticks, one datagram read a tick
// (every one waiting with CAPTUREALL), the automatic line, answers to the last sender. What the
// receive panel would show goes to stdout as a line per datagram.

#include <string>

#include "cli/checked.h"
#include "cli/cli_services.h"
#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "cli/option_parser.h"

namespace cli {

struct RunOptions {
  std::string folder;  // empty: the program's own settings folder
  EndConditions end;
  OutputChoice output;
  bool peers = false;  // the per-peer table at the end
  // The reach options given, read over EX.dat's reach settings when the run starts.
  ParsedOptions reachGiven;
  std::string metrics;  // --metrics ADDRESS:PORT; empty for none
};

Checked<RunOptions> ReadRunOptions(const ParsedOptions& parsed);

ExitStatus RunEndpoint(const RunOptions& options, CliServices& services);

}  // namespace cli
