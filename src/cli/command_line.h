#pragma once
// pellow-cli from its arguments to its exit status: --help and --version, the command word,
// its options, and the command itself. Usage errors are one line on stderr and status 2.

#include <span>
#include <string>

#include "cli/cli_services.h"

namespace cli {

// arguments: what follows the program's name.
int RunCommandLine(std::span<const std::string> arguments, CliServices& services);

}  // namespace cli
