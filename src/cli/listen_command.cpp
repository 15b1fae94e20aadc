#include "cli/listen_command.h"

#include <algorithm>
#include <chrono>

#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "cli/argument_values.h"
#include "cli/datagram_socket.h"
#include "cli/host_address.h"
#include "cli/traffic_summary.h"
#include "linktest/echo_loop_guard.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli listen: ";

// How often the reader's datagrams are taken and printed: often enough that a line shows
// at once to the eye, seldom enough that an idle listener costs nothing.
constexpr auto kDrainPeriod = std::chrono::milliseconds(5);

linktest::EchoPeer EchoPeerOf(const udp::NetAddress& address) {
  return {address.Ipv4Address().value_or(0), address.Port()};
}

}  // namespace

Checked<ListenOptions> ReadListenOptions(const ParsedOptions& parsed) {
  using Result = Checked<ListenOptions>;
  ListenOptions options;
  if (!parsed.Has("port")) return Result::Fail("missing --port");
  const Checked<std::uint16_t> port = ParsePort(parsed.Value("port"), "--port");
  if (!port) return Result::Fail(port.Reason());
  options.port = *port;
  options.bind = parsed.Value("bind");
  if (parsed.Has("bind") && options.bind.empty()) return Result::Fail("--bind needs an address");
  options.echo = parsed.Has("echo");
  const Checked<EndConditions> end = ReadEndConditions(parsed);
  if (!end) return Result::Fail(end.Reason());
  options.end = *end;
  const Checked<OutputChoice> output = ReadOutputChoice(parsed);
  if (!output) return Result::Fail(output.Reason());
  options.output = *output;
  if (!parsed.Operands().empty()) {
    return Result::Fail("unexpected argument '" + parsed.Operands().front() + "'");
  }
  return options;
}

ExitStatus Listen(const ListenOptions& options, CliServices& services) {
  const StatusOutput& err = services.err;
  WinsockSession session(services.sockets);
  if (session.StartupError() != 0) {
    err.Line(kPrefix + SocketFailureText("WSAStartup", session.StartupError()));
    return ExitStatus::kSocketFailure;
  }
  winsock::u_long address = winsock::INADDR_ANY;
  if (!options.bind.empty()) {
    const Checked<winsock::u_long> resolved = ResolveHost(services.sockets, options.bind, "--bind");
    if (!resolved) {
      err.Line(kPrefix + resolved.Reason());
      return ExitStatus::kUsage;
    }
    address = *resolved;
  }
  DatagramOutput output(services.out, options.output.format);
  if (!options.output.pcapPath.empty()) {
    const Checked<bool> opened = output.OpenPcap(options.output.pcapPath);
    if (!opened) {
      err.Line(kPrefix + opened.Reason());
      return ExitStatus::kUsage;
    }
  }
  const auto opened = DatagramSocket::Open(services.sockets, address, options.port);
  if (!opened) {
    err.Line(kPrefix + opened.Reason());
    return ExitStatus::kSocketFailure;
  }
  DatagramSocket& socket = **opened;

  capture::DatagramLog log;
  capture::CaptureOptions captureOptions;
  captureOptions.backlogLimit = log.RowsKept();
  int error = 0;
  // Declared after the socket, so gone before it is closed, as the reader asks.
  const std::unique_ptr<capture::CaptureReader> reader =
      capture::CaptureReader::Start(services.sockets, socket.Handle(), captureOptions, error);
  if (!reader) {
    err.Line(kPrefix + SocketFailureText("the capture reader", error));
    return ExitStatus::kSocketFailure;
  }
  reader->SetRunning(true);
  err.Line("listening on " + PeerOf(AddressRecord(address, options.port)).Text() +
           (options.echo ? ", echoing" : ""));

  const auto start = std::chrono::steady_clock::now();
  const SteadyTime deadline =
      options.end.timeout ? start + *options.end.timeout : SteadyTime::max();
  TrafficSummary summary(start);
  linktest::EchoLoopGuard guard;
  std::uint64_t echoed = 0;
  std::uint64_t echoFailures = 0;
  EndReason reason = EndReason::kStopped;
  bool ended = false;
  while (!ended) {
    const WaitEnd waited = services.signals.WaitUntil(
        std::min(std::chrono::steady_clock::now() + kDrainPeriod, deadline));
    if (waited == WaitEnd::kStop) {
      ended = true;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      reason = EndReason::kTimeout;
      ended = true;
    }
    // What was read before the end is still printed.
    if (ended) reader->SetRunning(false);
    const capture::TickReport report = reader->Drain(log);
    summary.CountUnprinted(report.unlogged);
    for (std::uint64_t s = std::max(report.firstSequence, log.FirstSequence());
         s < report.endSequence; ++s) {
      const capture::LoggedDatagram row = log.Row(s);
      output.Put(row);
      if (row.status != capture::RowStatus::kOk) {
        summary.CountTooLong();
        continue;
      }
      summary.CountReceived(row.length);
      if (options.echo && row.peer != nullptr &&
          guard.AllowEcho(EchoPeerOf(*row.peer),
                          std::span<const char>(row.bytes.data(), row.bytes.size()),
                          linktest::MonotonicNow())) {
        const winsock::sockaddr_in to =
            AddressRecord(row.peer->Ipv4Address().value_or(0), row.peer->Port());
        if (socket.SendTo(to, row.bytes) == 0) {
          ++echoed;
        } else {
          ++echoFailures;
        }
      }
      if (options.end.count && summary.Datagrams() >= *options.end.count) {
        reason = EndReason::kCount;
        ended = true;
        break;
      }
    }
    if (services.out.Error() != 0) {
      reason = EndReason::kOutputClosed;
      ended = true;
    }
  }
  reader->SetRunning(false);
  output.Flush();

  for (const std::string& line : summary.Lines(std::chrono::steady_clock::now())) err.Line(line);
  if (options.echo) {
    err.Line("echoed " + std::to_string(echoed) + ", " + std::to_string(guard.Refused()) +
             " refused as an echo loop" +
             (echoFailures > 0 ? ", " + std::to_string(echoFailures) + " failed" : std::string()));
  }
  if (!output.PcapError().empty()) err.Line(kPrefix + output.PcapError());
  return StatusOfEnd(reason, options.end);
}

}  // namespace cli
