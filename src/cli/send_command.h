#pragma once
// `pellow-cli send HOST PORT (TEXT | --hex HEX | --file FILE)` or `send --packet NAME [HOST PORT]`:
// one datagram, or the same one again and again (at an interval, or at a rate or bitrate), from a
// socket of its own; with --wait (or --count) the replies that come back are printed as they
// arrive. The ICMP answers that come back (a closed port's) are told once each at the end.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/checked.h"
#include "cli/cli_services.h"
#include "cli/common_options.h"
#include "cli/duration.h"
#include "cli/exit_status.h"
#include "cli/option_parser.h"
#include "cli/payload.h"
#include "packets/payload_template.h"
#include "udp/reach_settings.h"

namespace cli {

struct SendOptions {
  std::string host;
  std::uint16_t port = 0;
  PayloadSource payload;
  std::uint64_t repeat = 1;  // 0: until interrupted (the default with a rate)
  Duration interval = std::chrono::seconds(1);
  std::optional<double> rate;     // datagrams per second, in place of the interval
  std::optional<double> bitRate;  // bits per second of payload, in place of the interval
  std::optional<Duration> duration;
  std::string packetName;  // --packet: a saved packet of PK.dat
  std::string folder;      // where PK.dat is; empty: the one pellow uses
  // What the command line set itself, which a saved packet's REPEAT and COUNT then leave alone.
  bool scheduleGiven = false;
  bool hostGiven = true;
  std::uint16_t fromPort = 0;          // 0: any
  std::optional<Duration> wait;        // how long replies are waited for after the last send
  std::optional<std::uint64_t> count;  // replies to wait for
  OutputChoice output;
  udp::ReachSettings reach;  // --broadcast, --iface, --ttl, --no-loop, -6

  bool WaitsForReplies() const { return wait.has_value() || count.has_value(); }
};

Checked<SendOptions> ReadSendOptions(const ParsedOptions& parsed);

ExitStatus SendDatagrams(const SendOptions& options, CliServices& services);

}  // namespace cli
