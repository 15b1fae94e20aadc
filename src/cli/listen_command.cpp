#include "cli/listen_command.h"

#include <algorithm>
#include <chrono>

#include "agent/metrics_endpoint.h"
#include "agent/traffic_metrics.h"
#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "capture/endpoint_details.h"
#include "cli/argument_values.h"
#include "cli/datagram_socket.h"
#include "cli/host_address.h"
#include "cli/metrics_option.h"
#include "cli/reach_arguments.h"
#include "cli/traffic_summary.h"
#include "session/echo_role.h"
#include "session/endpoint_link.h"
#include "session/traffic_link.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli listen: ";

// The listening socket as the echo role sees it: it reads everything waiting (as capture all
// does), and an echo leaves from where the datagram came to. The capture file holds the exchange
// both ways: each echo as a row out after the datagram it answers.
class ListenLink : public session::EndpointLink {
 public:
  ListenLink(DatagramSocket& socket, DatagramOutput& output) : socket_(&socket), output_(&output) {}

  // The row the echo role is about to answer; none outside the answer.
  void Answering(const capture::LoggedDatagram* row) { row_ = row; }

  session::PeerChoice TestPeer() override { return {}; }
  bool SendTo(const udp::NetAddress& to, std::span<const char> bytes) override {
    if (socket_->SendTo(to, std::string_view(bytes.data(), bytes.size())) != 0) return false;
    if (row_ != nullptr) {
      capture::LoggedDatagram echo = *row_;
      echo.timeNs = capture::WallClockNow();
      echo.direction = capture::Direction::kOut;
      output_->PutToCapture(echo);
    }
    return true;
  }
  void ReadWaiting() override {}
  bool CaptureAll() const override { return true; }
  void SetCaptureAll(bool on) override { static_cast<void>(on); }
  linktest::Nanos ReadDelay() const override { return 0; }

 private:
  DatagramSocket* socket_;
  DatagramOutput* output_;
  const capture::LoggedDatagram* row_ = nullptr;
};

}  // namespace

Checked<ListenOptions> ReadListenOptions(const ParsedOptions& parsed) {
  using Result = Checked<ListenOptions>;
  ListenOptions options;
  if (!parsed.Has("port")) return Result::Fail("missing --port");
  const Checked<std::uint16_t> port = ParsePort(parsed.Value("port"), "--port");
  if (!port) return Result::Fail(port.Text());
  options.port = *port;
  options.bind = parsed.Value("bind");
  if (parsed.Has("bind") && options.bind.empty()) return Result::Fail("--bind needs an address");
  options.echo = parsed.Has("echo");
  const Checked<udp::ReachSettings> reach = ReadReach(parsed);
  if (!reach) return Result::Fail(reach.Text());
  options.reach = *reach;
  if (!options.reach.MulticastInterface.empty() && options.reach.MulticastGroup.empty()) {
    return Result::Fail("--iface names the interface of a --join");
  }
  const Checked<EndConditions> end = ReadEndConditions(parsed);
  if (!end) return Result::Fail(end.Text());
  options.end = *end;
  const Checked<OutputChoice> output = ReadOutputChoice(parsed);
  if (!output) return Result::Fail(output.Text());
  options.output = *output;
  const Checked<std::string> metrics = ReadMetricsAddress(parsed);
  if (!metrics) return Result::Fail(metrics.Text());
  options.metrics = *metrics;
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
      err.Line(kPrefix + resolved.Text());
      return ExitStatus::kUsage;
    }
    local = resolved->WithPort(options.port);
    reach = ReachToward(reach, local);
  }
  DatagramOutput output(services.out, options.output.format);
  if (!options.output.pcapPath.empty()) {
    const Checked<bool> opened = output.OpenPcap(options.output.pcapPath);
    if (!opened) {
      err.Line(kPrefix + opened.Text());
      return ExitStatus::kUsage;
    }
  }
  const auto opened = DatagramSocket::Open(services.sockets, local, reach);
  if (!opened) {
    err.Line(kPrefix + opened.Text());
    return ExitStatus::kSocketFailure;
  }
  DatagramSocket& socket = **opened;
  if (!reach.MulticastGroup.empty()) {
    // A join that fails ends the command as a bind that fails does, never silently.
    const Checked<bool> joined = socket.Join(reach);
    if (!joined) {
      err.Line(kPrefix + joined.Text());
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
  agent::TrafficMetrics metrics;
  std::unique_ptr<agent::MetricsEndpoint> served;
  if (!options.metrics.empty()) {
    served = StartMetrics(options.metrics, err, kPrefix);
    if (!served) return ExitStatus::kSocketFailure;
    served->Serve(metrics.Registry());
  }
  reader->SetRunning(true);
  err.Line("listening on " + local.Text() +
           (reach.MulticastGroup.empty() ? std::string() : ", joined " + reach.MulticastGroup) +
           (options.echo ? ", echoing" : ""));

  const auto start = std::chrono::steady_clock::now();
  const SteadyTime deadline =
      options.end.timeout ? start + *options.end.timeout : SteadyTime::max();
  TrafficSummary summary(start);
  // The echo role of the program and of run, with its guard against a loop between two copies.
  ListenLink link(socket, output);
  session::EchoRole echo(link);
  echo.SetOn(options.echo);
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
      metrics.CountReceived(row.length);
      if (row.peer != nullptr) {
        link.Answering(&row);
        echo.DatagramRead(*row.peer, row.bytes, session::MonotonicArrival(row));
        link.Answering(nullptr);
      }
      if (options.end.count && summary.Datagrams() >= *options.end.count) {
        reason = EndReason::kCount;
        ended = true;
        break;
      }
    }
    // listen sends nothing but echoes.
    metrics.SetSent(echo.Echoed());
    metrics.SetEchoed(echo.Echoed());
    metrics.SetEchoRefused(echo.Refused());
    if (services.out.Error() != 0) {
      reason = EndReason::kOutputClosed;
      ended = true;
    }
  }
  reader->SetRunning(false);
  output.Flush();

  for (const std::string& line : summary.Lines(std::chrono::steady_clock::now())) err.Line(line);
  if (options.echo) err.Line(session::EchoSummaryText(echo));
  if (!output.PcapError().empty()) err.Line(kPrefix + output.PcapError());
  return StatusOfEnd(reason, options.end);
}

}  // namespace cli
