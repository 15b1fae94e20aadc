#include "cli/probe_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/traffic_link.h"
#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "capture/endpoint_details.h"
#include "capture/row_text.h"
#include "cli/argument_values.h"
#include "cli/common_options.h"
#include "cli/datagram_socket.h"
#include "cli/host_address.h"
#include "cli/reach_arguments.h"
#include "linktest/results_format.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli probe: ";

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// A measured figure, with as many decimals as the results show.
std::string Figure(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string FaultText(linktest::SettingsFault fault, const linktest::ProbeSettings& settings) {
  switch (fault) {
    case linktest::SettingsFault::kRate:
      return "--rate " + Number(settings.probesPerSecond) + " is out of range (" +
             Number(linktest::kMinProbesPerSecond) + " to " +
             Number(linktest::kMaxProbesPerSecond) + " probes/s)";
    case linktest::SettingsFault::kSize:
      return "--size " + std::to_string(settings.size) + " is out of range (" +
             std::to_string(linktest::kProbeHeaderSize) + " to " +
             std::to_string(linktest::kMaxProbeSize) + " bytes)";
    case linktest::SettingsFault::kCount:
      return "--count " + std::to_string(settings.count) + " is more probes than a run numbers";
    case linktest::SettingsFault::kTimeout:
      return "--timeout is out of range (1ms to 60s)";
  }
  return "the settings are out of range";
}

}  // namespace

Checked<ProbeOptions> ReadProbeOptions(const ParsedOptions& parsed) {
  using Result = Checked<ProbeOptions>;
  ProbeOptions options;
  const auto& operands = parsed.Operands();
  if (operands.size() < 2) return Result::Fail("missing HOST and PORT");
  if (operands.size() > 2) return Result::Fail("unexpected argument '" + operands[2] + "'");
  options.host = operands[0];
  const Checked<std::uint16_t> port = ParsePort(operands[1], "PORT");
  if (!port) return Result::Fail(port.Reason());
  options.port = *port;

  if (auto fault = ReadGiven(parsed, "rate", ParseDecimal, options.settings.probesPerSecond)) {
    return Result::Fail(*fault);
  }
  if (parsed.Has("size")) {
    const Checked<std::uint64_t> size = ParseCount(parsed.Value("size"), "--size");
    if (!size) return Result::Fail(size.Reason());
    options.settings.size = static_cast<std::size_t>(*size);
  }
  if (auto fault = ReadGiven(parsed, "count", ParseCount, options.settings.count)) {
    return Result::Fail(*fault);
  }
  if (parsed.Has("timeout")) {
    const Checked<Duration> timeout = ParseDuration(parsed.Value("timeout"), "--timeout");
    if (!timeout) return Result::Fail(timeout.Reason());
    options.settings.timeout = timeout->count();
  }
  if (const auto fault = linktest::CheckSettings(options.settings)) {
    return Result::Fail(FaultText(*fault, options.settings));
  }
  if (parsed.Has("max-loss")) {
    const Checked<double> loss = ParseDecimal(parsed.Value("max-loss"), "--max-loss");
    if (!loss) return Result::Fail(loss.Reason());
    if (*loss > 100) return Result::Fail("--max-loss is a share of the probes: 0 to 100");
    options.maxLossPercent = *loss;
  }
  if (auto fault = ReadGiven(parsed, "max-rtt", ParseDuration, options.maxRtt)) {
    return Result::Fail(*fault);
  }
  if (auto fault = ReadGiven(parsed, "from-port", ParsePort, options.fromPort)) {
    return Result::Fail(*fault);
  }
  if (parsed.Has("format")) {
    const std::string format = parsed.Value("format");
    if (format != "text" && format != "json") {
      return Result::Fail("invalid format '" + format + "' for --format (text or json)");
    }
    options.json = format == "json";
  }
  const Checked<udp::ReachSettings> reach = ReadReach(parsed);
  if (!reach) return Result::Fail(reach.Reason());
  options.reach = *reach;
  return options;
}

std::vector<std::string> MissedLimits(const linktest::LinkResults& results,
                                      const ProbeOptions& options) {
  std::vector<std::string> missed;
  if (options.maxLossPercent && results.lossPercent > *options.maxLossPercent) {
    missed.push_back("loss " + Figure(results.lossPercent, 2) + " % is over --max-loss " +
                     Number(*options.maxLossPercent) + " %");
  }
  if (options.maxRtt && results.rtt.p99Ns > options.maxRtt->count()) {
    missed.push_back("round trip p99 " + Figure(static_cast<double>(results.rtt.p99Ns) / 1e6, 3) +
                     " ms is over --max-rtt " +
                     Number(static_cast<double>(options.maxRtt->count()) / 1e6) + " ms");
  }
  return missed;
}

ExitStatus JudgeResults(const linktest::LinkResults& results, const ProbeOptions& options) {
  if (results.received == 0) return ExitStatus::kNothingCame;
  return MissedLimits(results, options).empty() ? ExitStatus::kDone : ExitStatus::kLimitsMissed;
}

ExitStatus ProbeLink(const ProbeOptions& options, CliServices& services) {
  const StatusOutput& err = services.err;
  WinsockSession session(services.sockets);
  if (session.StartupError() != 0) {
    err.Line(kPrefix + SocketFailureText("WSAStartup", session.StartupError()));
    return ExitStatus::kSocketFailure;
  }
  const Checked<udp::NetAddress> address =
      ResolveAddress(services.sockets, options.host, "HOST", options.reach.Ipv6);
  if (!address) {
    err.Line(kPrefix + address.Reason());
    return ExitStatus::kUsage;
  }
  const udp::NetAddress target = address->WithPort(options.port);
  if (const std::string misused = GroupOptionsMisused(options.reach, target); !misused.empty()) {
    err.Line(kPrefix + misused);
    return ExitStatus::kUsage;
  }
  const auto opened =
      DatagramSocket::OpenToward(services.sockets, target, options.fromPort, options.reach);
  if (!opened) {
    err.Line(kPrefix + opened.Reason());
    return ExitStatus::kSocketFailure;
  }
  DatagramSocket& socket = **opened;
  const std::string targetText = target.Text();

  int lastSendError = 0;
  linktest::ProbeEngine engine({.send = [&](std::span<const char> probe) {
    const int code = socket.SendTo(target, std::string_view(probe.data(), probe.size()));
    if (code != 0) lastSendError = code;
    return code == 0;
  }});
  // The echoes are read as the program's link test reads them: by the capture reader, each with
  // the kernel's receive time, so a round trip leaves out how long this process took to wake.
  capture::DatagramLog log;
  capture::CaptureOptions captureOptions;
  captureOptions.backlogLimit = log.RowsKept();
  int readerError = 0;
  const std::unique_ptr<capture::CaptureReader> reader =
      capture::CaptureReader::Start(services.sockets, socket.Handle(), captureOptions, readerError);
  if (!reader) {
    err.Line(kPrefix + SocketFailureText("the capture reader", readerError));
    return ExitStatus::kSocketFailure;
  }
  reader->SetRunning(true);
  linktest::RunLabels labels{
      .peer = targetText, .local = {}, .started = capture::IsoLocalTime(linktest::WallNow())};
  if (!engine.Start(options.settings, labels)) {
    err.Line(kPrefix + std::string("the settings are out of range"));
    return ExitStatus::kUsage;
  }
  err.Line("probing " + targetText + ReachNote(options.reach, target) + ": " +
           Number(options.settings.probesPerSecond) + " probes/s of " +
           std::to_string(options.settings.size) + " bytes" +
           (options.settings.count > 0 ? ", " + std::to_string(options.settings.count) + " probes"
                                       : std::string(", until interrupted")));

  int stopsSeen = 0;
  int localAsks = 0;
  const auto toSteady = [](linktest::Nanos ns) {
    return SteadyTime(
        std::chrono::duration_cast<SteadyTime::duration>(std::chrono::nanoseconds(ns)));
  };
  while (engine.State() != linktest::RunState::kFinished) {
    engine.Poll();
    if (labels.local.empty() && localAsks < 100) {
      // The socket has its port once the first probe went out; one that has none after a few
      // polls gets none from more asking.
      ++localAsks;
      const udp::NetAddress local =
          capture::LocalAddressToward(services.sockets, socket.Handle(), target);
      if (local.Port() != 0) {
        labels.local = local.Text();
        engine.Relabel(labels);
      }
    }
    if (lastSendError != 0 && engine.Snapshot().sent == 0) {
      // Not one probe went out: the socket cannot reach the host at all.
      err.Line(kPrefix + SocketFailureText("send to " + targetText, lastSendError));
      return ExitStatus::kSocketFailure;
    }
    const std::optional<linktest::Nanos> wake = engine.NextWake();
    if (!wake) break;
    const WaitEnd end =
        services.signals.WaitUntil(toSteady(*wake), reader->ReadyDescriptor(), stopsSeen);
    if (end == WaitEnd::kStop) {
      stopsSeen = services.signals.StopCount();
      // The first request waits for the echoes on their way; a second one ends it now.
      if (engine.State() == linktest::RunState::kRunning && stopsSeen == 1) {
        engine.Stop();
      } else {
        engine.Abort();
        break;
      }
    }
    const capture::TickReport read = reader->Drain(log);
    for (std::uint64_t s = std::max(read.firstSequence, log.FirstSequence()); s < read.endSequence;
         ++s) {
      const capture::LoggedDatagram row = log.Row(s);
      if (row.status != capture::RowStatus::kOk) continue;
      engine.Receive(std::span<const char>(row.bytes.data(), row.bytes.size()),
                     app::MonotonicArrival(row));
    }
  }
  const linktest::LinkResults results = engine.Snapshot();
  if (options.json) {
    const std::vector<linktest::SeriesPoint> series = engine.Series();
    services.out.Write(linktest::ResultsJson(results, series) + "\n");
  } else {
    services.out.Write(linktest::ResultsText(results));
  }
  services.out.Flush();
  if (const auto drops = capture::SystemDropCount(services.sockets, socket.Handle())) {
    log.NoteSystemDrops(*drops);
  }
  const capture::LogCounts lost = log.Counts();
  if (lost.droppedBySystem > 0 || lost.droppedByLog > 0) {
    std::string line = "read " + std::to_string(lost.seen) + " datagrams";
    if (lost.droppedBySystem > 0) {
      line += ", " + std::to_string(lost.droppedBySystem) + " dropped by the system";
    }
    if (lost.droppedByLog > 0) {
      line += ", " + std::to_string(lost.droppedByLog) + " dropped by the log";
    }
    err.Line(line);
  }
  if (lastSendError != 0) {
    err.Line("last send failure: " + SocketFailureText("send to " + targetText, lastSendError));
  }
  const ExitStatus status = JudgeResults(results, options);
  if (status == ExitStatus::kLimitsMissed) {
    for (const std::string& line : MissedLimits(results, options))
      err.Line("limit missed: " + line);
  }
  if (status == ExitStatus::kNothingCame) err.Line("no probe came back");
  return status;
}

}  // namespace cli
