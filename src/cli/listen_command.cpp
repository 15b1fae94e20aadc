#include "cli/listen_command.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "capture/endpoint_details.h"
#include "cli/argument_values.h"
#include "cli/datagram_socket.h"
#include "cli/host_address.h"
#include "cli/reach_arguments.h"
#include "cli/traffic_summary.h"
#include "linktest/echo_loop_guard.h"
#include "linkui/echo_role.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli listen: ";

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
  const Checked<udp::ReachSettings> reach = ReadReach(parsed);
  if (!reach) return Result::Fail(reach.Reason());
  options.reach = *reach;
  if (!options.reach.MulticastInterface.empty() && options.reach.MulticastGroup.empty()) {
    return Result::Fail("--iface names the interface of a --join");
  }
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
  udp::ReachSettings reach = options.reach;
  udp::NetAddress local = reach.Ipv6 ? udp::NetAddress::Ipv6({}, options.port)
                                     : udp::NetAddress().WithPort(options.port);
  if (!options.bind.empty()) {
    const Checked<udp::NetAddress> resolved =
        ResolveAddress(services.sockets, options.bind, "--bind", reach.Ipv6);
    if (!resolved) {
      err.Line(kPrefix + resolved.Reason());
      return ExitStatus::kUsage;
    }
    local = resolved->WithPort(options.port);
    reach = ReachToward(reach, local);
  }
  DatagramOutput output(services.out, options.output.format);
  if (!options.output.pcapPath.empty()) {
    const Checked<bool> opened = output.OpenPcap(options.output.pcapPath);
    if (!opened) {
      err.Line(kPrefix + opened.Reason());
      return ExitStatus::kUsage;
    }
  }
  const auto opened = DatagramSocket::Open(services.sockets, local, reach);
  if (!opened) {
    err.Line(kPrefix + opened.Reason());
    return ExitStatus::kSocketFailure;
  }
  DatagramSocket& socket = **opened;
  if (!reach.MulticastGroup.empty()) {
    // A join that fails ends the command as a bind that fails does, never silently.
    const Checked<bool> joined = socket.Join(reach);
    if (!joined) {
      err.Line(kPrefix + joined.Reason());
      return ExitStatus::kSocketFailure;
    }
  }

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
  err.Line("listening on " + local.Text() +
           (reach.MulticastGroup.empty() ? std::string() : ", joined " + reach.MulticastGroup) +
           (options.echo ? ", echoing" : ""));

  const auto start = std::chrono::steady_clock::now();
  const SteadyTime deadline =
      options.end.timeout ? start + *options.end.timeout : SteadyTime::max();
  TrafficSummary summary(start);
  linktest::EchoLoopGuard guard;
  {
    // Never an echo to this very socket, whatever address a spoofed datagram names.
    std::vector<linktest::EchoPeer> own;
    for (const udp::NetAddress& address : capture::HostAddresses()) {
      own.push_back(linkui::EchoPeerOf(address));
    }
    guard.SetOwnEndpoint(local.Port(), std::move(own));
  }
  std::uint64_t echoed = 0;
  std::uint64_t echoFailures = 0;
  EndReason reason = EndReason::kStopped;
  bool ended = false;
  while (!ended) {
    // Woken as soon as the reader has datagrams: an echo goes back, and a line goes out, at once.
    const WaitEnd waited = services.signals.WaitUntil(deadline, reader->ReadyDescriptor());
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
          guard.AllowEcho(linkui::EchoPeerOf(*row.peer),
                          std::span<const char>(row.bytes.data(), row.bytes.size()),
                          linktest::MonotonicNow())) {
        if (socket.SendTo(*row.peer, row.bytes) == 0) {
          ++echoed;
          // The capture file holds the exchange both ways: the echo leaves from where the
          // datagram came to.
          capture::LoggedDatagram echo = row;
          echo.timeNs = capture::WallClockNow();
          echo.direction = capture::Direction::kOut;
          output.PutToCapture(echo);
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

  if (const auto drops = capture::SystemDropCount(services.sockets, socket.Handle())) {
    log.NoteSystemDrops(*drops);
  }
  summary.SetLost(log.Counts().droppedBySystem, log.Counts().droppedByLog);
  summary.SetEchoes(echoed, guard.Refused());
  const auto end = std::chrono::steady_clock::now();
  for (const std::string& line : summary.Lines(end)) err.Line(line);
  if (options.echo) {
    err.Line("echoed " + std::to_string(echoed) + ", " + std::to_string(guard.Refused()) +
             " refused as an echo loop" +
             (echoFailures > 0 ? ", " + std::to_string(echoFailures) + " failed" : std::string()));
  }
  if (!output.PcapError().empty()) err.Line(kPrefix + output.PcapError());
  if (options.output.format == OutputFormat::kJson) err.Line(summary.Json(end));
  return StatusOfEnd(reason, options.end);
}

}  // namespace cli
