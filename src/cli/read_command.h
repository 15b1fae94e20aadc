#pragma once
// `pellow-cli read FILE`: the UDP datagrams of a capture file (.pcap or .pcapng) printed as
// listen prints those it reads, in the same formats; with --peers, the per-peer table at the
// end, its rates now over the second before the file's last datagram. Frames that hold no UDP
// datagram are counted, and the count of them ends the summary on stderr.

#include <string>

#include "cli/checked.h"
#include "cli/cli_services.h"
#include "cli/datagram_output.h"
#include "cli/exit_status.h"
#include "cli/option_parser.h"

namespace cli {

struct ReadOptions {
  std::string path;
  OutputFormat format = OutputFormat::kText;
  bool peers = false;
};

Checked<ReadOptions> ReadReadOptions(const ParsedOptions& parsed);

// 2 for a file that cannot be read (whole or on, after printing what was read before).
ExitStatus ReadCapture(const ReadOptions& options, CliServices& services);

}  // namespace cli
