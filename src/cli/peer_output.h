#pragma once
// The per-peer table as pellow-cli prints it at the end of listen --peers, run --peers and
// read --peers:
//   text, hex  on stderr, a line of the CSV's column names and then one line a peer, the
//              columns aligned (numbers to the right)
//   json       on stdout after the datagrams, one object a peer: {"kind":"peer","peer":...,
//              "in_datagrams":...}, the CSV's column names as keys, counts and figures as
//              numbers (null for a gap not known yet), times as listen's time texts

#include <cstdint>
#include <string>

#include "capture/peer_statistics.h"
#include "cli/cli_services.h"
#include "cli/datagram_output.h"

namespace cli {

// The table's lines, each ended by "\n". The rate now is over the second before nowNs.
std::string PeersTableText(const capture::PeerStatistics& peers, std::int64_t nowNs);

// The objects, a line each, ended by "\n".
std::string PeersJsonLines(const capture::PeerStatistics& peers, std::int64_t nowNs);

// The table where the format puts it: JSON objects on stdout, else the table on stderr.
void PrintPeers(const capture::PeerStatistics& peers, std::int64_t nowNs, OutputFormat format,
                CliServices& services);

}  // namespace cli
