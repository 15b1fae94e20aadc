#include "cli/run_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "agent/metrics_endpoint.h"
#include "agent/traffic_metrics.h"
#include "capture/endpoint_details.h"
#include "cli/command_start.h"
#include "cli/datagram_socket.h"
#include "cli/metrics_option.h"
#include "cli/peer_output.h"
#include "cli/periodic_ticks.h"
#include "cli/reach_arguments.h"
#include "cli/traffic_metrics_observer.h"
#include "cli/traffic_summary.h"
#include "session/session.h"
#include "session/udp_tick.h"
#include "settings/extra_settings.h"
#include "udp/udp_endpoint.h"
#include "udp/udp_settings.h"
#include "udp/winsock_error_text.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli run: ";

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reports the automatic line's send failures as they change, not on every tick: a server
// that no peer has spoken to yet fails each send alike.
class SendFailures {
 public:
  explicit SendFailures(const StatusOutput& err) : err_(&err) {}

  void Sent(std::int32_t lastResult) {
    if (!udp::IsWinsockError(lastResult)) {
      if (code_ != 0) err_->Line("automatic lines are sent again");
      code_ = 0;
      return;
    }
    ++failed_;
    if (lastResult == code_) return;
    code_ = lastResult;
    err_->Line("automatic line not sent: " + std::to_string(code_) + " " +
               udp::WinsockErrorText(code_));
  }
  std::uint64_t Failed() const { return failed_; }

 private:
  const StatusOutput* err_;
  std::int32_t code_ = 0;
  std::uint64_t failed_ = 0;
};

// Prints every datagram the traffic reads as it is read, until --count is reached; the capture
// file gets what is sent as well.
class RowPrinter : public session::TrafficObserver {
 public:
  RowPrinter(DatagramOutput& output, TrafficSummary& summary, std::optional<std::uint64_t> count)
      : output_(&output), summary_(&summary), count_(count) {}

  void DatagramRead(const capture::LoggedDatagram& row) override {
    if (CountReached()) return;
    output_->Put(row);
    if (row.status == capture::RowStatus::kOk) {
      summary_->CountReceived(row.length);
    } else {
      summary_->CountTooLong();
    }
  }
  void DatagramSent(const capture::LoggedDatagram& row) override { output_->PutToCapture(row); }

  bool CountReached() const { return count_ && summary_->Datagrams() >= *count_; }

 private:
  DatagramOutput* output_;
  TrafficSummary* summary_;
  std::optional<std::uint64_t> count_;
};

}  // namespace

Checked<RunOptions> ReadRunOptions(const ParsedOptions& parsed) {
  RunOptions options;
  options.folder = parsed.Value("folder");
  if (parsed.Has("folder") && options.folder.empty()) {
    return Checked<RunOptions>::Fail("--folder needs a folder");
  }
  const Checked<EndConditions> end = ReadEndConditions(parsed);
  if (!end) return Checked<RunOptions>::Fail(end.Text());
  options.end = *end;
  const Checked<OutputChoice> output = ReadOutputChoice(parsed);
  if (!output) return Checked<RunOptions>::Fail(output.Text());
  options.output = *output;
  options.peers = parsed.Has("peers");
  if (!parsed.Operands().empty()) {
    return Checked<RunOptions>::Fail("unexpected argument '" + parsed.Operands().front() + "'");
  }
  const Checked<udp::ReachSettings> reach = ReadReach(parsed);
  if (!reach) return Checked<RunOptions>::Fail(reach.Text());
  options.reachGiven = parsed;
  const Checked<std::string> metrics = ReadMetricsAddress(parsed);
  if (!metrics) return Checked<RunOptions>::Fail(metrics.Text());
  options.metrics = *metrics;
  return options;
}

ExitStatus RunEndpoint(const RunOptions& options, CliServices& services) {
  const StatusOutput& err = services.err;
  // Winsock is the session's to start: it starts with the endpoint.
  CommandStart prologue(services, kPrefix);
  const std::string folder = options.folder.empty() ? services.settingsFolder : options.folder;
  if (!IsFolder(folder)) {
    return prologue.Refuse("no settings folder '" + folder + "'", ExitStatus::kUsage);
  }
  // The endpoint and its traffic as the program has them (session::Session): SD.dat and EX.dat
  // read, capture all, the rows kept and the echo role applied as the program applies them.
  session::Session endpoint(services.sockets);
  endpoint.SetFolder(folder);
  const session::AppPaths& paths = endpoint.Paths();
  endpoint.LoadUdpSettings();
  const udp::UdpSettings& settings = endpoint.Settings();

  DatagramOutput output(services.out, options.output.format);
  if (!prologue.OpenPcap(output, options.output.pcapPath)) return prologue.Failed();

  endpoint.LoadExtraSettings();
  const settings::ExtraSettings& extra = endpoint.Extra();
  const std::optional<udp::ReachSettings> reach =
      prologue.Take(ReadReach(options.reachGiven, udp::ReachOf(extra)), ExitStatus::kUsage);
  if (!reach) return prologue.Failed();
  // Every datagram read is printed before the echo role answers it, so a capture file holds
  // each before its echo. The printer outlives the traffic's telling it.
  const auto start = std::chrono::steady_clock::now();
  TrafficSummary summary(start);
  RowPrinter printer(output, summary, options.end.count);
  session::Traffic& traffic = endpoint.Traffic();
  traffic.AddFirstObserver(&printer);

  const session::StartResult started = endpoint.Start(*reach);
  err.SystemText(session::ParameterText(settings, endpoint.Endpoint().ThisIp(),
                                        session::PanelReach::Of(endpoint.Endpoint())));
  err.SystemText(session::StartStatusText(started.started.status));
  // Winsock goes last: the traffic's reader before the socket it reads.
  const auto stop = [&] {
    endpoint.Stop();
    traffic.RemoveObserver(&printer);
  };
  switch (started.state) {
    case session::StartState::kFailed:
      stop();
      return ExitStatus::kSocketFailure;
    case session::StartState::kDisabled:
      stop();
      return prologue.Refuse(
          "UDP is not enabled in " + paths.SystemFilePath + ": there is nothing to run",
          ExitStatus::kUsage);
    case session::StartState::kNoTimer:
      stop();
      return prologue.Refuse("no TXINTERVAL above 0 in " + paths.SystemFilePath +
                                 ": the endpoint would never read or send",
                             ExitStatus::kUsage);
    case session::StartState::kCaptureFailed:
      stop();
      return prologue.Refuse(SocketFailureText("the capture reader", started.captureError),
                             ExitStatus::kSocketFailure);
    case session::StartState::kRunning:
      break;
  }
  if (extra.Echo) err.Line("echoing every datagram read to its sender (ECHO in EX.dat)");
  agent::TrafficMetrics metrics;
  TrafficMetricsObserver counting(metrics);
  std::unique_ptr<agent::MetricsEndpoint> served;
  if (!options.metrics.empty()) {
    served = StartMetrics(options.metrics, err, kPrefix);
    if (!served) {
      stop();
      return ExitStatus::kSocketFailure;
    }
    served->Serve(metrics.Registry());
    traffic.AddObserver(&counting);
  }

  const SteadyTime deadline =
      options.end.timeout ? start + *options.end.timeout : SteadyTime::max();
  PeriodicTicks ticks(std::chrono::milliseconds(started.started.interval), start);
  SendFailures sendFailures(err);
  std::uint64_t received = 0;
  std::uint64_t linesSent = 0;
  EndReason reason = EndReason::kStopped;
  for (;;) {
    // With capture all, what the reader reads is printed (and echoed) as it comes, as the
    // program's echo does within a millisecond; the tick still shows and counts it.
    // And by the time the capture file's records must be handed over.
    const WaitEnd waited = services.signals.WaitUntil(
        std::min({ticks.Next(), deadline, output.Due()}), traffic.ReadyDescriptor());
    if (waited == WaitEnd::kStop) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      reason = EndReason::kTimeout;
      break;
    }
    if (now < ticks.Next()) {
      traffic.ReadWaiting();
    } else {
      // The main window's tick: what the traffic reads (each row printed as it comes), then the
      // automatic line.
      const session::TickResult tick = endpoint.Tick(services.clock, services.regional);
      received += tick.reading.received;
      if (tick.line) {
        sendFailures.Sent(tick.sendResult);
        if (!udp::IsWinsockError(tick.sendResult)) ++linesSent;
      }
      ticks.Advance(now);
    }
    metrics.SetEchoed(endpoint.Echo().Echoed());
    metrics.SetEchoRefused(endpoint.Echo().Refused());
    metrics.SetSystemDropped(traffic.Log().Counts().droppedBySystem);
    metrics.SetLogDropped(traffic.Log().Counts().droppedByLog);
    output.HandOverIfDue();
    if (printer.CountReached()) {
      reason = EndReason::kCount;
      break;
    }
    if (services.out.Error() != 0 || output.CaptureFailed()) {
      reason = EndReason::kOutputClosed;
      break;
    }
  }
  // What the reader read before the end is still printed.
  received += traffic.Receive().received;
  traffic.ReadSystemDrops();
  summary.SetLost(traffic.Log().Counts().droppedBySystem, traffic.Log().Counts().droppedByLog);
  traffic.RemoveObserver(&counting);
  stop();
  output.Flush();
  if (options.peers) {
    PrintPeers(traffic.Figures().peers, capture::WallClockNow(), options.output.format, services);
  }

  // Read, but let go before a row was made of it: the output fell behind a flood.
  if (!printer.CountReached() && received > summary.Datagrams()) {
    summary.CountUnprinted(received - summary.Datagrams());
  }
  const auto end = std::chrono::steady_clock::now();
  summary.SetEchoes(endpoint.Echo().Echoed(), endpoint.Echo().Refused());
  for (const std::string& line : summary.Lines(end)) err.Line(line);
  if (settings.TxAutoMsg != 0) {
    err.Line("sent " + std::to_string(linesSent) + " automatic lines" +
             (sendFailures.Failed() > 0 ? ", " + std::to_string(sendFailures.Failed()) + " not sent"
                                        : std::string()));
  }
  if (extra.Echo) err.Line(session::EchoSummaryText(endpoint.Echo()));
  const std::optional<std::string> lost = output.LostOutput();
  if (lost) err.Line(kPrefix + *lost);
  if (options.output.format == OutputFormat::kJson) err.Line(summary.Json(end));
  return lost ? ExitStatus::kOutputFailed : StatusOfEnd(reason, options.end);
}

}  // namespace cli
