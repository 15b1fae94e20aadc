#pragma once
// `pellow-cli listen --port P`: a server on the port that reads every datagram, from any sender,
// with the capture's own reader (batched reads, the kernel's receive times), prints each as it
// comes and, with --echo, sends it back to its sender, never feeding an echo loop.

#include <cstdint>
#include <string>

#include "cli/checked.h"
#include "cli/cli_services.h"
#include "cli/common_options.h"
#include "cli/exit_status.h"
#include "cli/option_parser.h"
#include "udp/reach_settings.h"

namespace cli {

struct ListenOptions {
  std::uint16_t port = 0;
  std::string bind;  // empty: every local address
  bool echo = false;
  udp::ReachSettings reach;  // --join, --iface, -6
  EndConditions end;
  OutputChoice output;
  std::string metrics;  // --metrics ADDRESS:PORT; empty for none
};

Checked<ListenOptions> ReadListenOptions(const ParsedOptions& parsed);

ExitStatus Listen(const ListenOptions& options, CliServices& services);

}  // namespace cli
