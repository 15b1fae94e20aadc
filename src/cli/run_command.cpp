#include "cli/run_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>

#include "app/app_paths.h"
#include "app/traffic.h"
#include "app/traffic_link.h"
#include "app/udp_tick.h"
#include "cli/datagram_socket.h"
#include "cli/periodic_ticks.h"
#include "cli/reach_arguments.h"
#include "cli/traffic_summary.h"
#include "linkui/echo_role.h"
#include "linkui/endpoint_link.h"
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
class RowPrinter : public app::TrafficObserver {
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

// The echo role alone, as the program has it while no link test runs: every datagram read goes
// back to its sender, with the program's guard against a loop between two echoing copies.
class EchoReader : public linkui::LinkReader {
 public:
  explicit EchoReader(linkui::EndpointLink& link) : role_(link) {}
  linkui::EchoRole& Role() { return role_; }

  void DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                    linktest::Nanos arrival) override {
    role_.DatagramRead(from, bytes, arrival);
  }
  void EndpointStarted() override { role_.EndpointRestarted(); }

 private:
  linkui::EchoRole role_;
};

}  // namespace

Checked<RunOptions> ReadRunOptions(const ParsedOptions& parsed) {
  RunOptions options;
  options.folder = parsed.Value("folder");
  if (parsed.Has("folder") && options.folder.empty()) {
    return Checked<RunOptions>::Fail("--folder needs a folder");
  }
  const Checked<EndConditions> end = ReadEndConditions(parsed);
  if (!end) return Checked<RunOptions>::Fail(end.Reason());
  options.end = *end;
  const Checked<OutputChoice> output = ReadOutputChoice(parsed);
  if (!output) return Checked<RunOptions>::Fail(output.Reason());
  options.output = *output;
  if (!parsed.Operands().empty()) {
    return Checked<RunOptions>::Fail("unexpected argument '" + parsed.Operands().front() + "'");
  }
  const Checked<udp::ReachSettings> reach = ReadReach(parsed);
  if (!reach) return Checked<RunOptions>::Fail(reach.Reason());
  options.reachGiven = parsed;
  return options;
}

ExitStatus RunEndpoint(const RunOptions& options, CliServices& services) {
  const StatusOutput& err = services.err;
  const std::string folder = options.folder.empty() ? services.settingsFolder : options.folder;
  if (!IsFolder(folder)) {
    err.Line(kPrefix + std::string("no settings folder '") + folder + "'");
    return ExitStatus::kUsage;
  }
  const app::AppPaths paths = app::AppPaths::ForFolder(folder);
  udp::UdpSettings settings;
  // A missing file leaves the defaults, as at the program's start.
  (void)udp::LoadUdpSettings(paths.SystemFilePath, settings);

  DatagramOutput output(services.out, options.output.format);
  if (!options.output.pcapPath.empty()) {
    const Checked<bool> opened = output.OpenPcap(options.output.pcapPath);
    if (!opened) {
      err.Line(kPrefix + opened.Reason());
      return ExitStatus::kUsage;
    }
  }

  // The endpoint and its traffic as the program has them: capture all (EX.dat's CAPTUREALL)
  // reads every datagram waiting on a thread of its own, else the tick reads one; with ECHO,
  // the echo role answers each datagram read. Every datagram read is printed first, so a
  // capture file holds each before its echo. The printer outlives the traffic that tells it.
  settings::ExtraSettings extra;
  (void)settings::LoadExtraSettings(paths.ExtraFilePath, extra);
  const Checked<udp::ReachSettings> reach = ReadReach(options.reachGiven, udp::ReachOf(extra));
  if (!reach) {
    err.Line(kPrefix + reach.Reason());
    return ExitStatus::kUsage;
  }
  const auto start = std::chrono::steady_clock::now();
  TrafficSummary summary(start);
  RowPrinter printer(output, summary, options.end.count);
  udp::UdpEndpoint endpoint(services.sockets);
  app::Traffic traffic(services.sockets, endpoint);
  traffic.SetRowsKept(static_cast<std::size_t>(std::max(extra.LogRows, 0)));
  traffic.SetCaptureAll(extra.CaptureAll);
  traffic.AddObserver(&printer);
  app::TrafficLink link(traffic, endpoint);
  EchoReader echo(link);
  echo.Role().SetOn(extra.Echo);
  link.SetRole(&echo);

  const udp::UdpStarted started = endpoint.UdpStart(settings, *reach);
  traffic.EndpointStarted(started);
  err.SystemText(app::ParameterText(settings, endpoint.ThisIp(), app::PanelReach::Of(endpoint)));
  err.SystemText(app::StartStatusText(started.status));
  // Winsock goes last: the traffic's reader before the socket it reads.
  const auto stop = [&] {
    traffic.EndpointStopping();
    endpoint.WSACleanup();
    traffic.RemoveObserver(&printer);
  };
  if (!started.status.empty()) {
    stop();
    return ExitStatus::kSocketFailure;
  }
  if (settings.UdpEnabled == 0) {
    stop();
    err.Line(kPrefix + std::string("UDP is not enabled in ") + paths.SystemFilePath +
             ": there is nothing to run");
    return ExitStatus::kUsage;
  }
  if (started.interval <= 0) {
    stop();
    err.Line(kPrefix + std::string("no TXINTERVAL above 0 in ") + paths.SystemFilePath +
             ": the endpoint would never read or send");
    return ExitStatus::kUsage;
  }
  if (extra.CaptureAll && !traffic.CaptureReaderRunning()) {
    stop();
    err.Line(kPrefix + SocketFailureText("the capture reader", traffic.CaptureStartError()));
    return ExitStatus::kSocketFailure;
  }
  if (extra.Echo) err.Line("echoing every datagram read to its sender (ECHO in EX.dat)");

  const SteadyTime deadline =
      options.end.timeout ? start + *options.end.timeout : SteadyTime::max();
  PeriodicTicks ticks(std::chrono::milliseconds(started.interval), start);
  SendFailures sendFailures(err);
  std::uint64_t received = 0;
  std::uint64_t linesSent = 0;
  EndReason reason = EndReason::kStopped;
  for (;;) {
    // With capture all, what the reader reads is printed (and echoed) as it comes, as the
    // program's echo does within a millisecond; the tick still shows and counts it.
    const WaitEnd waited =
        services.signals.WaitUntil(std::min(ticks.Next(), deadline), traffic.ReadyDescriptor());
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
      received += traffic.Receive().received;
      if (const std::optional<std::string> line =
              app::AutoLineForTick(settings, services.clock, services.regional)) {
        traffic.Send(*line);
        sendFailures.Sent(endpoint.LastResult());
        if (!udp::IsWinsockError(endpoint.LastResult())) ++linesSent;
      }
      ticks.Advance(now);
    }
    if (printer.CountReached()) {
      reason = EndReason::kCount;
      break;
    }
    if (services.out.Error() != 0) {
      reason = EndReason::kOutputClosed;
      break;
    }
  }
  // What the reader read before the end is still printed.
  received += traffic.Receive().received;
  traffic.ReadSystemDrops();
  summary.SetLost(traffic.Log().Counts().droppedBySystem, traffic.Log().Counts().droppedByLog);
  stop();
  output.Flush();

  // Read, but let go before a row was made of it: the output fell behind a flood.
  if (!printer.CountReached() && received > summary.Datagrams()) {
    summary.CountUnprinted(received - summary.Datagrams());
  }
  const auto end = std::chrono::steady_clock::now();
  if (extra.Echo) summary.SetEchoes(echo.Role().Echoed(), echo.Role().Refused());
  for (const std::string& line : summary.Lines(end)) err.Line(line);
  if (settings.TxAutoMsg != 0) {
    err.Line("sent " + std::to_string(linesSent) + " automatic lines" +
             (sendFailures.Failed() > 0 ? ", " + std::to_string(sendFailures.Failed()) + " not sent"
                                        : std::string()));
  }
  if (extra.Echo) {
    err.Line("echoed " + std::to_string(echo.Role().Echoed()) + ", " +
             std::to_string(echo.Role().Refused()) + " refused as an echo loop");
  }
  if (!output.PcapError().empty()) err.Line(kPrefix + output.PcapError());
  if (options.output.format == OutputFormat::kJson) err.Line(summary.Json(end));
  return StatusOfEnd(reason, options.end);
}

}  // namespace cli
