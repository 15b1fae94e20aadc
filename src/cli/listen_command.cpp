#include "cli/listen_command.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "agent/metrics_endpoint.h"
#include "agent/traffic_metrics.h"
#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "capture/endpoint_details.h"
#include "cli/argument_values.h"
#include "cli/command_start.h"
#include "cli/datagram_socket.h"
#include "cli/host_address.h"
#include "cli/metrics_option.h"
#include "cli/peer_output.h"
#include "cli/reach_arguments.h"
#include "cli/stamp_io.h"
#include "cli/traffic_summary.h"
#include "linktest/stamp_reflector.h"
#include "session/echo_role.h"
#include "session/endpoint_link.h"
#include "session/reflector_peer.h"
#include "session/traffic_link.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli listen: ";

// The listening socket as the echo role sees it: it reads everything waiting (as capture all
// does), and an echo leaves from where the datagram came to. With a capture reader the echo role
// answers on the reader's thread as each batch is read (one sendmmsg for a batch's echoes), and
// each echo's row follows its datagram's in the log; without one (the STAMP reflector's loop) an
// echo is one send of its own.
class ListenLink : public session::EndpointLink {
 public:
  ListenLink(DatagramSocket& socket, udp::NetAddress local, capture::CaptureReader* reader)
      : socket_(&socket), local_(local), reader_(reader) {}

  session::PeerChoice TestPeer() override { return {}; }
  bool SendTo(const udp::NetAddress& to, std::span<const char> bytes) override {
    return socket_->SendTo(to, std::string_view(bytes.data(), bytes.size())) == 0;
  }
  udp::NetAddress LocalToward(const udp::NetAddress& /*to*/) override { return local_; }
  void ReadWaiting() override {}
  bool CaptureAll() const override { return true; }
  void SetCaptureAll(bool on) override { static_cast<void>(on); }
  linktest::Nanos ReadDelay() const override { return 0; }
  // The reader pauses for a switch itself; the rows it read before stay answered as they were.
  void SetReadAnswerer(capture::ReadAnswerer* answerer) override {
    if (reader_ == nullptr) return;
    reader_->SetAnswerer(answerer);
    installed_ = answerer;
  }
  void ReleaseReadAnswerer(capture::ReadAnswerer* answerer) override {
    if (reader_ == nullptr || installed_ != answerer) return;
    reader_->SetAnswerer(nullptr);
    installed_ = nullptr;
  }
  bool ReaderAnswers() const override { return installed_ != nullptr; }

 private:
  DatagramSocket* socket_;
  udp::NetAddress local_;
  capture::CaptureReader* reader_;
  capture::ReadAnswerer* installed_ = nullptr;
};

// The STAMP reflector's loop, until a stop, --timeout or --count (of datagrams read).
// What is not STAMP is echoed by the echo role, as without --stamp.
ExitStatus ReflectStamp(const ListenOptions& options, const udp::NetAddress& local,
                        DatagramSocket& socket, CliServices& services) {
  const StatusOutput& err = services.err;
  DetailedSocketIo io(socket.Descriptor());
  linktest::StampReflector reflector;
  ListenLink link(socket, local, nullptr);
  session::EchoRole echo(link);
  echo.SetOn(options.echo);
  std::uint64_t selfIgnored = 0;
  std::uint64_t sendFailures = 0;  // of the STAMP answers; the echo role counts its own
  err.Line("listening on " + local.Text() + ", reflecting STAMP" +
           (options.echo ? ", echoing the rest" : ""));
  const auto start = std::chrono::steady_clock::now();
  const SteadyTime deadline =
      options.end.timeout ? start + *options.end.timeout : SteadyTime::max();
  TrafficSummary summary(start);
  EndReason reason = EndReason::kStopped;
  std::string answer;
  bool ended = false;
  while (!ended) {
    const WaitEnd waited = services.signals.WaitUntil(deadline, socket.Descriptor());
    if (waited == WaitEnd::kStop) {
      break;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      reason = EndReason::kTimeout;
      break;
    }
    io.ReadWaiting([&](const DetailedDatagram& datagram) {
      if (ended) return;
      summary.CountReceived(datagram.bytes.size());
      if (options.end.count && summary.Datagrams() >= *options.end.count) {
        reason = EndReason::kCount;
        ended = true;
      }
      // Never to itself: a datagram from the address the socket sends from toward its sender
      // (asked only of a sender on the socket's own port).
      if (datagram.from.Port() == local.Port() &&
          capture::LocalAddressToward(services.sockets, socket.Handle(), datagram.from) ==
              datagram.from) {
        ++selfIgnored;
        return;
      }
      const linktest::Nanos now = linktest::MonotonicNow();
      if (!datagram.truncated &&
          reflector.Answer(session::StampPeerOf(datagram.from), datagram.bytes, datagram.wallNs,
                           datagram.ttl, now, answer)) {
        if (io.SendWithTos(datagram.from, answer, datagram.tos.value_or(0)) != 0) ++sendFailures;
        return;
      }
      echo.DatagramRead(datagram.from, datagram.bytes, now);
    });
  }
  for (const std::string& line : summary.Lines(std::chrono::steady_clock::now())) err.Line(line);
  err.Line(
      "reflected " + std::to_string(reflector.Answered()) + " STAMP probes, " +
      std::to_string(reflector.Ignored()) + " datagrams not STAMP, " +
      std::to_string(reflector.Refused()) + " refused (no room for a session), " +
      std::to_string(selfIgnored) + " from this socket" +
      (sendFailures > 0 ? ", " + std::to_string(sendFailures) + " sends failed" : std::string()));
  if (options.echo) err.Line(session::EchoSummaryText(echo));
  return StatusOfEnd(reason, options.end);
}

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
  options.stamp = parsed.Has("stamp");
  if (options.stamp && !parsed.Value("format").empty()) {
    return Result::Fail("--format prints datagrams, which a STAMP reflector answers instead");
  }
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
  options.peers = parsed.Has("peers");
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
  CommandStart prologue(services, kPrefix);
  if (!prologue.StartWinsock()) return prologue.Failed();
  udp::ReachSettings reach = options.reach;
  udp::NetAddress local = reach.Ipv6 ? udp::NetAddress::Ipv6({}, options.port)
                                     : udp::NetAddress().WithPort(options.port);
  if (!options.bind.empty()) {
    const std::optional<udp::NetAddress> resolved = prologue.Take(
        ResolveAddress(services.sockets, options.bind, "--bind", reach.Ipv6), ExitStatus::kUsage);
    if (!resolved) return prologue.Failed();
    local = resolved->WithPort(options.port);
    reach = ReachToward(reach, local);
  }
  DatagramOutput output(services.out, options.output.format);
  if (!prologue.OpenPcap(output, options.output.pcapPath)) return prologue.Failed();
  const auto opened = DatagramSocket::Open(services.sockets, local, reach);
  if (!opened) {
    prologue.Refuse(opened.Text(), ExitStatus::kSocketFailure);
    if (options.port < 1024 && opened.Text().find("10013") != std::string::npos) {
      prologue.Refuse("port " + std::to_string(options.port) +
                          " needs root or the CAP_NET_BIND_SERVICE capability",
                      ExitStatus::kSocketFailure);
    }
    return prologue.Failed();
  }
  DatagramSocket& socket = **opened;
  if (!reach.MulticastGroup.empty()) {
    // A join that fails ends the command as a bind that fails does, never silently.
    if (!prologue.Take(socket.Join(reach), ExitStatus::kSocketFailure).has_value()) {
      return prologue.Failed();
    }
  }

  if (options.stamp) return ReflectStamp(options, local, socket, services);

  capture::DatagramLog log;
  capture::PeerStatistics peers;
  if (options.peers) log.SetWatcher(&peers);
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
  SteadyTime nextDropRead = std::chrono::steady_clock::now();
  // The echo role of the program and of run, with its guard against a loop between two copies:
  // on the reader before it reads, so every datagram is echoed as it is read.
  ListenLink link(socket, local, reader.get());
  session::EchoRole echo(link);
  echo.SetOn(options.echo);
  reader->SetRunning(true);
  err.Line("listening on " + local.Text() +
           (reach.MulticastGroup.empty() ? std::string() : ", joined " + reach.MulticastGroup) +
           (options.echo ? ", echoing" : ""));

  const auto start = std::chrono::steady_clock::now();
  const SteadyTime deadline =
      options.end.timeout ? start + *options.end.timeout : SteadyTime::max();
  TrafficSummary summary(start);
  EndReason reason = EndReason::kStopped;
  bool ended = false;
  while (!ended) {
    // Woken as soon as the reader has datagrams: a line goes out at once (their echoes went
    // back as they were read). And by the time the capture file's records must be handed over.
    const WaitEnd waited =
        services.signals.WaitUntil(std::min(deadline, output.Due()), reader->ReadyDescriptor());
    if (waited == WaitEnd::kStop) {
      ended = true;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      reason = EndReason::kTimeout;
      ended = true;
    }
    // What was read before the end is still printed.
    if (ended) reader->SetRunning(false);
    const capture::TickReport report = reader->Drain(log);
    // More may arrive in one drain than the log keeps: what it let go before a row could be
    // printed is counted too. The rows let go are datagrams and echoes alike, so the datagrams
    // among them are what was read less what is in the log (and less what the log never took,
    // counted as its own loss).
    const std::uint64_t firstKept = std::max(report.firstSequence, log.FirstSequence());
    std::uint64_t datagramRows = 0;
    bool countReached = false;
    bool pastLastEcho = false;
    for (std::uint64_t s = firstKept; s < report.endSequence; ++s) {
      const capture::LoggedDatagram row = log.Row(s);
      const bool echoRow = row.direction == capture::Direction::kOut;
      if (!echoRow) ++datagramRows;
      if (countReached) {
        // Past --count nothing more is printed; the last datagram's echo still joins the
        // capture file after it.
        if (!echoRow) pastLastEcho = true;
        if (echoRow && !pastLastEcho) output.PutToCapture(row);
        continue;
      }
      if (echoRow) {
        // The capture file holds the exchange both ways: each echo after the datagram it
        // answers, as run has it.
        output.PutToCapture(row);
        continue;
      }
      output.Put(row);
      if (row.status != capture::RowStatus::kOk) {
        summary.CountTooLong();
      } else {
        summary.CountReceived(row.length);
        metrics.CountReceived(row.length);
      }
      if (options.end.count && summary.Datagrams() >= *options.end.count) {
        reason = EndReason::kCount;
        ended = true;
        countReached = true;
      }
    }
    const std::uint64_t read = report.received + report.tooLong;
    const std::uint64_t accounted = datagramRows + report.droppedByLog;
    summary.CountUnprinted(read > accounted ? read - accounted : 0);
    // listen sends nothing but echoes.
    metrics.SetSent(echo.Echoed());
    metrics.SetEchoed(echo.Echoed());
    metrics.SetEchoRefused(echo.Refused());
    if (served && std::chrono::steady_clock::now() >= nextDropRead) {
      // The system's drops as a scrape sees them, read as run's tick reads them: a few times a
      // second, not per batch.
      if (const auto drops = capture::SystemDropCount(services.sockets, socket.Handle())) {
        log.NoteSystemDrops(*drops);
      }
      metrics.SetSystemDropped(log.Counts().droppedBySystem);
      metrics.SetLogDropped(log.Counts().droppedByLog + summary.Unprinted());
      nextDropRead = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    }
    output.HandOverIfDue();
    if (services.out.Error() != 0 || output.CaptureFailed()) {
      reason = EndReason::kOutputClosed;
      ended = true;
    }
  }
  reader->SetRunning(false);
  {
    // What was read after the last rows printed (the loop ended on a count or a closed output)
    // is counted, and so is what the reader could not hand on.
    // What the reader could not hand on holds echoes as well as datagrams.
    const capture::TickReport rest = reader->Drain(log);
    const std::uint64_t read = rest.received + rest.tooLong;
    summary.CountUnprinted(read > rest.droppedByLog ? read - rest.droppedByLog : 0);
  }
  output.Flush();
  if (options.peers) PrintPeers(peers, capture::WallClockNow(), options.output.format, services);

  if (const auto drops = capture::SystemDropCount(services.sockets, socket.Handle())) {
    log.NoteSystemDrops(*drops);
  }
  summary.SetLost(log.Counts().droppedBySystem, log.Counts().droppedByLog);
  summary.SetEchoes(echo.Echoed(), echo.Refused());
  const auto end = std::chrono::steady_clock::now();
  for (const std::string& line : summary.Lines(end)) err.Line(line);
  if (options.echo) err.Line(session::EchoSummaryText(echo));
  const std::optional<std::string> lost = output.LostOutput();
  if (lost) err.Line(kPrefix + *lost);
  if (options.output.format == OutputFormat::kJson) err.Line(summary.Json(end));
  return lost ? ExitStatus::kOutputFailed : StatusOfEnd(reason, options.end);
}

}  // namespace cli
