#pragma once
// `pellow-cli listen --port P`: a server on the port that reads every datagram, from any sender,
// with the capture's own reader (batched reads, the kernel's receive times), prints each as it
// comes and, with --echo, sends it back to its sender, never feeding an echo loop. With --stamp
// it is a stateful STAMP reflector instead: each STAMP probe answered with the DSCP it came with
// (what is not STAMP is counted, and echoed with --echo), a summary at the end.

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
  bool stamp = false;        // a STAMP session-reflector (RFC 8762): probes are answered
  udp::ReachSettings reach;  // --join, --iface, -6
  EndConditions end;
  OutputChoice output;
  bool peers = false;   // the per-peer table at the end
  std::string metrics;  // --metrics ADDRESS:PORT; empty for none
};

Checked<ListenOptions> ReadListenOptions(const ParsedOptions& parsed);

ExitStatus Listen(const ListenOptions& options, CliServices& services);

}  // namespace cli
