#include "cli/commands.h"

#include <array>

#include "cli/metrics_option.h"
#include "cli/probe_targets_options.h"
#include "cli/reach_arguments.h"

namespace cli {

namespace {

// RunCommandLine asks for this option by the name "help", so each of the four tables has to carry
// it. The empty third field marks an option that takes no value.
constexpr OptionSpec kHelp{"help", 'h', "", "print this help and exit"};
// Shared by run and listen. The tables of send and probe spell out their own "count", because
// there it means replies awaited or probes sent.
constexpr OptionSpec kCount{"count", 'c', "N", "end after N datagrams"};
constexpr OptionSpec kTimeout{"timeout", 't', "DURATION", "end after this long"};
// The line breaks inside the help texts are placed by hand, to keep the option list narrow.
constexpr OptionSpec kFormat{"format", 'f', "FORMAT",
                             "how datagrams are printed: text (the default),\nhex or json"};
// 0 in the letter's place: the option has only its long form.
constexpr OptionSpec kPcap{"pcap", 0, "FILE",
                           "also write every datagram read and sent to a\ncapture file"};

constexpr OptionSpec kPeers{"peers", 0, "",
                            "at the end, the per-peer table: on stderr, or\nwith json on stdout"};

constexpr std::array kRunOptions{
    OptionSpec{"folder", 'd', "DIR",
               "the folder of the settings files (default: the\none pellow uses)"},
    kCount,
    kTimeout,
    kFormat,
    kPcap,
    kPeers,
    kMetricsOption,
    kBroadcastOption,
    kJoinOption,
    kIfaceOption,
    kTtlOption,
    kNoLoopOption,
    kIpv6Option,
    kHelp};

constexpr std::array kListenOptions{
    OptionSpec{"port", 'p', "PORT", "the port to listen on (required)"},
    OptionSpec{"bind", 'b', "ADDRESS", "listen on this address only (default: all)"},
    OptionSpec{"echo", 'e', "", "send every datagram back to its sender"},
    OptionSpec{"stamp", 0, "",
               "answer STAMP probes (RFC 8762) as a stateful\nreflector (port 862 is STAMP's)"},
    kCount,
    kTimeout,
    kFormat,
    kPcap,
    kPeers,
    kMetricsOption,
    kJoinOption,
    kIfaceOption,
    kIpv6Option,
    kHelp};

constexpr std::array kSendOptions{
    OptionSpec{"hex", 'x', "HEX", "send these bytes, given in hex, instead of TEXT"},
    OptionSpec{"file", 0, "FILE", "send the bytes of FILE (- for stdin) instead of\nTEXT"},
    OptionSpec{"raw", 0, "", "send TEXT's bytes as given, not converted to\nWindows-1252"},
    OptionSpec{"packet", 0, "NAME", "send the saved packet NAME of PK.dat instead of\nTEXT"},
    OptionSpec{"folder", 'd', "DIR",
               "where --packet's PK.dat is (default: the folder\npellow uses)"},
    OptionSpec{"repeat", 'n', "N",
               "send it N times (default 1; with a rate 0, until\ninterrupted)"},
    OptionSpec{"interval", 'i', "DURATION", "the time between repeats (default 1s)"},
    OptionSpec{"rate", 0, "R", "send R datagrams per second (not with --interval)"},
    OptionSpec{"bitrate", 0, "B",
               "send B bits of payload per second: 2.5M, 800k, 1G\n(not with --interval)"},
    OptionSpec{"duration", 0, "DURATION", "send for this long"},
    OptionSpec{"from-port", 0, "PORT", "send from this local port (default: any)"},
    OptionSpec{"wait", 'w', "DURATION",
               "after the last send, wait this long for replies\nand print them"},
    OptionSpec{"count", 'c', "N",
               "stop waiting once N replies came (without\n--wait: wait until they came)"},
    kFormat,
    kPcap,
    kBroadcastOption,
    kIfaceOption,
    kTtlOption,
    kNoLoopOption,
    kIpv6Option,
    kHelp};

constexpr std::array kProbeOptions{
    OptionSpec{"rate", 'r', "R", "probes per second (default 10)"},
    OptionSpec{"size", 's', "BYTES", "the size of each probe (default 64)"},
    OptionSpec{"count", 'c', "N", "send N probes (default, and 0: until\ninterrupted)"},
    OptionSpec{"timeout", 't', "DURATION", "a probe unanswered this long is lost\n(default 1s)"},
    OptionSpec{"max-loss", 0, "PCT", "exit 4 when more than PCT % are lost"},
    OptionSpec{"max-rtt", 0, "DURATION", "exit 4 when the 99th percentile round trip is\nlonger"},
    OptionSpec{"from-port", 0, "PORT", "send from this local port (default: any)"},
    OptionSpec{"format", 'f', "FORMAT", "how the results are printed: text (the\ndefault) or json"},
    OptionSpec{
        "stamp", 0, "",
        "send STAMP probes (RFC 8762) to a STAMP or\nTWAMP-Light reflector; PORT defaults to 862"},
    OptionSpec{"reflector", 0, "KIND",
               "stateful (the default: loss split by direction)\nor stateless"},
    OptionSpec{"dscp", 0, "N",
               "mark the probes with DSCP N (0 to 63) and report\nthe DSCP that came back"},
    OptionSpec{"duration", 0, "DURATION", "send for this long instead of --count"},
    OptionSpec{"warmup", 0, "N", "leave the first N probes out of every figure"},
    kTargetsOption,
    kReportIntervalOption,
    kMetricsOption,
    kBroadcastOption,
    kIfaceOption,
    kTtlOption,
    kNoLoopOption,
    kIpv6Option,
    kHelp};

constexpr std::array kReadOptions{
    OptionSpec{"format", 'f', "FORMAT",
               "how datagrams are printed: text (the default),\nhex or json"},
    kPeers, kHelp};
constexpr std::array kReplayOptions{
    OptionSpec{"speed", 0, "X",
               "at the original gaps divided by X (default 1: as\ncaptured; 2 is twice as fast)"},
    OptionSpec{"rate", 0, "R", "at R datagrams per second instead"},
    OptionSpec{"src-port", 0, "PORT", "only the datagrams from this port"},
    OptionSpec{"dst-port", 0, "PORT", "only the datagrams to this port"},
    OptionSpec{"loop", 0, "N", "replay the file N times (default 1; 0: until\ninterrupted)"},
    OptionSpec{"from-port", 0, "PORT", "send from this local port (default: any)"},
    kIpv6Option,
    kHelp};

constexpr const char* kExitStatus =
    "Exit status:\n"
    "  0  done\n"
    "  1  timed out before --count was reached, or nothing came back\n"
    "  2  bad usage, or input that cannot start (the reason on one line)\n"
    "  3  a socket failure (the Winsock text on stderr), or output that could not\n"
    "     be written: the capture file or stdout (the reason on stderr)\n"
    "  4  a link test outside the limits given\n";

constexpr const char* kDurations =
    "A DURATION is a number and a unit: 250us, 500ms, 3s, 1.5s, 2m, 1h; a bare number\n"
    "is seconds.\n";

// The backslashes are escaped once more for C++: "\\t" prints as \t, and "\\\\" prints as the
// doubled backslash of the text form.
constexpr const char* kFormats =
    "Datagrams go to stdout, one line each, flushed at once into a pipe or a terminal:\n"
    "  text  time, peer, length, and the bytes as Windows-1252 text with \\t, \\r, \\n,\n"
    "        \\\\ and \\xNN for control bytes\n"
    "  hex   the same line, then a hex dump of the bytes\n"
    "  json  one object a line: time (ISO 8601 with offset), peer, length, status,\n"
    "        hex, text\n"
    "Statuses, the summary and errors go to stderr.\n";

// Goes into the help of send and probe, the two commands with a HOST operand.
constexpr const char* kHosts =
    "A HOST is an IPv4 address, an IPv6 one (::1, fe80::1%eth0; its replies and rows\n"
    "print as [::1]:5000) or a name, IPv6 names too with -6. Without --broadcast a\n"
    "send to a broadcast address fails with 10013, as in Winsock. A HOST that is a\n"
    "multicast group is sent to with --ttl, --no-loop and --iface.\n";

constexpr const char* kTargets =
    "Many targets (HOST:PORT operands, [::1]:5000 for IPv6, or --targets FILE with\n"
    "one 'host:port [name]' a line, # comments allowed) are probed at once, each at\n"
    "the rate given with figures of its own, from one socket per address family.\n"
    "The results come per target (JSON: one object a line, with target and name);\n"
    "--max-loss and --max-rtt hold for every target. SIGHUP re-reads FILE. With\n"
    "--interval a line per target gives the interval's loss and the last minute's\n"
    "median and p99; with --metrics /metrics serves every target's figures.\n";

std::string Section(const char* usage, const char* about, std::span<const OptionSpec> options,
                    const std::string& more) {
  // The first piece is made a std::string because two C strings cannot be added. usage comes
  // without a final line break and about with one, so the breaks added here leave a single blank
  // line before "Options:".
  return std::string(usage) + "\n" + about + "\nOptions:\n" + OptionList(options) + "\n" + more +
         "\n" + kExitStatus;
}

}  // namespace

std::optional<Command> CommandNamed(std::string_view name) {
  for (const Command command : {Command::kRun, Command::kListen, Command::kSend, Command::kProbe,
                                Command::kRead, Command::kReplay}) {
    if (CommandName(command) == name) return command;
  }
  return std::nullopt;
}

std::string_view CommandName(Command command) {
  switch (command) {
    case Command::kRun:
      return "run";
    case Command::kListen:
      return "listen";
    case Command::kSend:
      return "send";
    case Command::kProbe:
      return "probe";
    case Command::kRead:
      return "read";
    case Command::kReplay:
      return "replay";
  }
  return {};
}

std::span<const OptionSpec> OptionsOf(Command command) {
  switch (command) {
    case Command::kRun:
      return kRunOptions;
    case Command::kListen:
      return kListenOptions;
    case Command::kSend:
      return kSendOptions;
    case Command::kProbe:
      return kProbeOptions;
    case Command::kRead:
      return kReadOptions;
    case Command::kReplay:
      return kReplayOptions;
  }
  return {};
}

std::string ProgramHelp() {
  return std::string(
             "Usage: pellow-cli COMMAND [OPTION]... [ARGUMENT]...\n"
             "   or: pellow-cli --help | --version\n"
             "Exercises a UDP link from scripts, servers and CI, over the same endpoint,\n"
             "settings and capture as pellow, without a display.\n"
             "\n"
             "Commands:\n"
             "  run     run the endpoint from pellow's settings files\n"
             "  listen  a server on a port, reading every datagram\n"
             "  send    send datagrams to a host, and print the replies\n"
             "  probe   a link test against an echo server: loss, reordering, round trip\n"
             "  read    print the UDP datagrams of a capture file (.pcap, .pcapng)\n"
             "  replay  send the UDP datagrams of a capture file to a host\n"
             "\n"
             "Options:\n"
             "  -h, --help                  print this help and exit\n"
             "      --version               print the version and exit\n"
             "\n"
             "'pellow-cli COMMAND --help' tells a command's options.\n"
             "\n") +
         kExitStatus;
}

std::string CommandHelp(Command command) {
  switch (command) {
    case Command::kRun:
      return Section(
          "Usage: pellow-cli run [OPTION]...",
          "Runs the endpoint exactly as pellow would from the settings files in a folder:\n"
          "the role, addresses and port of SD.dat, its poll interval and automatic line,\n"
          "one datagram read per tick (every datagram waiting with CAPTUREALL in EX.dat),\n"
          "answers to the last sender, and with ECHO in EX.dat every datagram read sent\n"
          "back to its sender. Prints the parameters and the start status (\"Ready\" or\n"
          "the Winsock failure) on stderr, then a line per datagram read on stdout, until\n"
          "SIGINT or SIGTERM, --count or --timeout, and then a summary on stderr.\n"
          "\n"
          "Without --folder the settings folder is the one pellow itself would use: its own\n"
          "folder for a portable copy, else $XDG_CONFIG_HOME/pellow (~/.config/pellow);\n"
          "PELLOW_CONFIG_DIR names another.\n"
          "\n"
          "The reach options stand in for EX.dat's BROADCAST, MCASTGROUP, MCASTIF,\n"
          "MCASTTTL, MCASTNOLOOP and IPV6 for this run; the files are not changed.\n",
          kRunOptions, std::string(kDurations) + "\n" + kFormats);
    case Command::kListen:
      return Section("Usage: pellow-cli listen --port PORT [OPTION]...",
                     "A server on the port, reading every datagram, from any sender, as it comes.\n"
                     "Prints a line per datagram on stdout until SIGINT or SIGTERM, --count or\n"
                     "--timeout, and then a summary on stderr. With --join the group's datagrams\n"
                     "come too (a join that fails is a socket failure); with -6 (or an IPv6\n"
                     "--bind) one socket hears both families.\n",
                     kListenOptions, std::string(kDurations) + "\n" + kFormats);
    case Command::kSend:
      return Section(
          "Usage: pellow-cli send HOST PORT TEXT [OPTION]...\n"
          "   or: pellow-cli send HOST PORT (--hex HEX | --file FILE) [OPTION]...\n"
          "   or: pellow-cli send --packet NAME [HOST PORT] [OPTION]...",
          "Sends TEXT (converted to Windows-1252, as pellow sends what is typed) as one\n"
          "datagram to HOST's PORT, optionally again and again, and with --wait prints the\n"
          "replies that come back. A TEXT that begins with '-' follows '--'.\n"
          "With --rate or --bitrate the datagrams go at that pace (batched at high rates)\n"
          "until --repeat or --duration is reached or the command is interrupted; a full\n"
          "send queue is waited out and counted, other failures are counted by code.\n"
          "--packet sends a saved packet of pellow's Packets window (its REPEAT and COUNT\n"
          "apply unless --interval, --repeat, --rate or --duration are given; HOST PORT\n"
          "override its To). ICMP answers such as a closed port's are told at the end,\n"
          "once each with their count, and make the exit status 3.\n",
          kSendOptions, std::string(kHosts) + "\n" + kDurations + "\n" + kFormats);
    case Command::kProbe:
      return Section(
          "Usage: pellow-cli probe HOST PORT [OPTION]...\n"
          "   or: pellow-cli probe --stamp HOST [PORT] [OPTION]...\n"
          "   or: pellow-cli probe HOST:PORT... [--targets FILE] [OPTION]...",
          "A link test against any echo server (pellow with echo on, pellow-cli listen\n"
          "--echo, socat, ...): numbered, time-stamped probes at a steady rate, matched\n"
          "with their echoes. Prints the results on stdout: sent, received, lost with its\n"
          "share, late, duplicated and reordered probes, and the round-trip figures.\n"
          "Exits 4 when --max-loss or --max-rtt (tested against the 99th percentile)\n"
          "is missed.\n",
          kProbeOptions, std::string(kHosts) + "\n" + kTargets + "\n" + kDurations);
    case Command::kRead:
      return Section(
          "Usage: pellow-cli read FILE [OPTION]...",
          "Prints the UDP datagrams of a capture file (.pcap or .pcapng: raw IP, Ethernet,\n"
          "Linux cooked or BSD loopback frames) as listen prints the datagrams it reads,\n"
          "with their capture times. A raw-IP capture cannot tell the datagrams sent from\n"
          "those received: each is printed from its source. Frames that are not UDP are\n"
          "counted in the summary on stderr.\n",
          kReadOptions, kFormats);
    case Command::kReplay:
      return Section(
          "Usage: pellow-cli replay FILE HOST PORT [OPTION]...",
          "Sends the UDP payloads of a .pcap or .pcapng capture to HOST's PORT from a\n"
          "socket of its own, at their original gaps (scaled by --speed) or at --rate.\n"
          "Reads Ethernet (with VLAN tags), Linux cooked v1 and v2, raw IP and loopback\n"
          "captures of IPv4 and IPv6. Frames that hold no whole UDP datagram (not IP, not\n"
          "UDP, fragments, truncated) are counted by reason in the summary.\n",
          kReplayOptions, std::string(kHosts));
  }
  return {};
}

// Print writes a text as it stands, so the line break has to be part of it.
std::string VersionText(std::string_view version) {
  return "pellow-cli " + std::string(version) + "\n";
}

// Starts with "; " because UsageError appends it directly to the reason, giving for example
// "missing command; see 'pellow-cli --help'".
std::string SeeHelp(std::optional<Command> command) {
  if (!command) return "; see 'pellow-cli --help'";
  return "; see 'pellow-cli " + std::string(CommandName(*command)) + " --help'";
}

}  // namespace cli
