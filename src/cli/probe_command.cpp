#include "cli/probe_command.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "capture/endpoint_details.h"
#include "capture/row_text.h"
#include "cli/argument_values.h"
#include "cli/command_start.h"
#include "cli/common_options.h"
#include "cli/datagram_socket.h"
#include "cli/host_address.h"
#include "cli/probe_io.h"
#include "cli/probe_targets_command.h"
#include "cli/reach_arguments.h"
#include "cli/stamp_io.h"
#include "linktest/results_format.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli probe: ";

// Ten significant digits without trailing zeros, so a setting reads much as it was typed: 50 gives
// "50" and 0.5 gives "0.5".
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
             std::to_string(linktest::MinProbeSize(settings.kind)) + " to " +
             std::to_string(linktest::kMaxProbeSize) + " bytes)";
    case linktest::SettingsFault::kCount:
      return "--count " + std::to_string(settings.count) + " is more probes than a run numbers";
    case linktest::SettingsFault::kTimeout:
      return "--timeout is out of range (1ms to 60s)";
    case linktest::SettingsFault::kDuration:
      return "--duration is out of range (up to 31 days)";
    case linktest::SettingsFault::kWarmup:
      return "--warmup " + std::to_string(settings.warmup) + " leaves no probe of --count " +
             std::to_string(settings.count) + " to measure";
    case linktest::SettingsFault::kDscp:
      return "--dscp " + std::to_string(settings.dscp) + " is out of range (0 to 63)";
  }
  return "the settings are out of range";
}

// "[  1.0-  2.0 s] sent 1000 lost 0 (0.00 %) median 0.052 ms p99 0.210 ms"
std::string IntervalLine(const linktest::IntervalFigures& f) {
  char span[48];
  std::snprintf(span, sizeof span, "[%5.1f-%5.1f s]", static_cast<double>(f.startNs) / 1e9,
                static_cast<double>(f.endNs) / 1e9);
  const std::uint64_t decided = f.received + f.lost;
  const double loss =
      decided > 0 ? 100.0 * static_cast<double>(f.lost) / static_cast<double>(decided) : 0;
  std::string line = std::string(span) + " sent " + std::to_string(f.sent) + " lost " +
                     std::to_string(f.lost) + " (" + Figure(loss, 2) + " %)";
  if (f.rtt.count == 0) return line + " no echo";
  return line + " median " + linktest::MillisecondsText(static_cast<double>(f.rtt.medianNs)) +
         " ms p99 " + linktest::MillisecondsText(static_cast<double>(f.rtt.p99Ns)) + " ms";
}

// How long the loop sleeps between two batches at high rates: at most 1 ms, and no more than
// kTickProbes probes' worth, so that the probes reach the far end in short bursts (an echo
// server answering a long burst holds its last answer back by the whole burst).
constexpr double kTickProbes = 16;
linktest::Nanos BatchTick(double probesPerSecond) {
  const double seconds = kTickProbes / probesPerSecond;
  return std::min(linktest::kMillisecond,
                  static_cast<linktest::Nanos>(seconds * static_cast<double>(linktest::kSecond)));
}

// From this rate on, a batch goes as one segmented send toward loopback, and a thread of its own
// reads the stamps and the echoes while the run sends: a loopback send also delivers the datagram
// at the far end, so datagrams sent one by one (even in one sendmmsg) take most of a processor.
constexpr double kHighRate = 50'000;

// Reads the stamps and echoes of a ProbeIo a tick at a time on a thread of its own, until it
// goes.
class TickReader {
 public:
  TickReader(ProbeIo& io, linktest::Nanos tick)
      : thread_([this, &io, tick] {
          while (!stop_) {
            io.ReadWaiting();
            std::this_thread::sleep_for(std::chrono::nanoseconds(tick));
          }
        }) {}
  ~TickReader() {
    stop_ = true;
    thread_.join();
  }
  TickReader(const TickReader&) = delete;
  TickReader& operator=(const TickReader&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

Checked<ProbeOptions> ReadProbeOptions(const ParsedOptions& parsed) {
  using Result = Checked<ProbeOptions>;
  ProbeOptions options;
  const auto& operands = parsed.Operands();
  const bool stamp = parsed.Has("stamp");
  bool hostAndPort = false;
  const Checked<AgentOptions> agent = ReadAgentOptions(parsed, hostAndPort);
  if (!hostAndPort) {
    if (!agent) return Result::Fail(agent.Text());
    options.agent = *agent;
  } else {
    if (operands.empty()) return Result::Fail(stamp ? "missing HOST" : "missing HOST and PORT");
    if (operands.size() < 2 && !stamp) return Result::Fail("missing PORT");
    if (operands.size() > 2) return Result::Fail("unexpected argument '" + operands[2] + "'");
    options.host = operands[0];
    if (operands.size() == 2) {
      const Checked<std::uint16_t> port = ParsePort(operands[1], "PORT");
      if (!port) return Result::Fail(port.Text());
      options.port = *port;
    } else {
      options.port = linktest::kStampPort;  // STAMP's own
    }
    if (!agent) return Result::Fail(agent.Text());
    options.agent = *agent;
    if (options.agent.many) {
      options.agent.targets.push_back(
          {options.host, options.port, agent::HostPortText(options.host, options.port)});
    }
  }
  if (stamp) options.settings.kind = linktest::ProbeKind::kStamp;
  if (parsed.Has("reflector")) {
    const std::string kind = parsed.Value("reflector");
    if (kind != "stateful" && kind != "stateless") {
      return Result::Fail("invalid reflector '" + kind +
                          "' for --reflector (stateful or stateless)");
    }
    if (!stamp) return Result::Fail("--reflector is for STAMP probes: give --stamp too");
    options.settings.reflector = kind == "stateless" ? linktest::ReflectorKind::kStateless
                                                     : linktest::ReflectorKind::kStateful;
  }
  if (parsed.Has("dscp")) {
    const Checked<std::uint64_t> dscp = ParseCount(parsed.Value("dscp"), "--dscp");
    if (!dscp) return Result::Fail(dscp.Text());
    options.settings.dscp = static_cast<int>(std::min<std::uint64_t>(*dscp, 1000));
  }
  if (auto fault = ReadGiven(parsed, "warmup", ParseCount, options.settings.warmup)) {
    return Result::Fail(*fault);
  }
  if (parsed.Has("duration")) {
    const Checked<Duration> duration = ParseDuration(parsed.Value("duration"), "--duration");
    if (!duration) return Result::Fail(duration.Text());
    if (duration->count() <= 0) return Result::Fail("--duration must be longer than 0");
    options.settings.duration = duration->count();
  }

  if (auto fault = ReadGiven(parsed, "rate", ParseDecimal, options.settings.probesPerSecond)) {
    return Result::Fail(*fault);
  }
  if (parsed.Has("size")) {
    const Checked<std::uint64_t> size = ParseCount(parsed.Value("size"), "--size");
    if (!size) return Result::Fail(size.Text());
    options.settings.size = static_cast<std::size_t>(*size);
  }
  // --count 0 says "until stopped" in so many words, as leaving it out does.
  if (parsed.Has("count") && parsed.Value("count") != "0") {
    if (auto fault = ReadGiven(parsed, "count", ParseCount, options.settings.count)) {
      return Result::Fail(*fault);
    }
  }
  if (parsed.Has("timeout")) {
    const Checked<Duration> timeout = ParseDuration(parsed.Value("timeout"), "--timeout");
    if (!timeout) return Result::Fail(timeout.Text());
    options.settings.timeout = timeout->count();
  }
  if (const auto fault = linktest::CheckSettings(options.settings)) {
    return Result::Fail(FaultText(*fault, options.settings));
  }
  if (parsed.Has("max-loss")) {
    const Checked<double> loss = ParseDecimal(parsed.Value("max-loss"), "--max-loss");
    if (!loss) return Result::Fail(loss.Text());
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
  if (!reach) return Result::Fail(reach.Text());
  options.reach = *reach;
  return options;
}

// A figure equal to its limit keeps it; only a greater one misses. A loss of 2.5 against
// --max-loss 2 gives "loss 2.50 % is over --max-loss 2 %". Round trips are compared in nanoseconds
// and shown in milliseconds, so a p99 of 12345678 reads "12.346 ms".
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
  // Comes before the limits: with no echo there are no round trips to judge, and the status is
  // kNothingCame even under --max-loss 100.
  if (results.received == 0) return ExitStatus::kNothingCame;
  return MissedLimits(results, options).empty() ? ExitStatus::kDone : ExitStatus::kLimitsMissed;
}

ExitStatus ProbeLink(const ProbeOptions& options, CliServices& services) {
  if (options.agent.many) return ProbeTargets(options, services);
  const StatusOutput& err = services.err;
  CommandStart prologue(services, kPrefix);
  const std::optional<CommandStart::Sender> sender =
      prologue.StartSender(options.host, options.port, options.fromPort, options.reach);
  if (!sender) return prologue.Failed();
  const udp::NetAddress target = sender->target;
  DatagramSocket& socket = *sender->socket;
  const std::string targetText = target.Text();

  // The echoes are read with the kernel's receive times and the probes go out with the kernel's
  // transmit times, so a round trip leaves out how long this process took to wake and how long
  // a probe waited in its batch. STAMP and a DSCP of the probes' own need each answer's DSCP too.
  const bool detailed =
      options.settings.kind == linktest::ProbeKind::kStamp || options.settings.dscp != 0;
  const linktest::Nanos tick = BatchTick(options.settings.probesPerSecond);
  const bool onTicks = options.settings.probesPerSecond * static_cast<double>(tick) >=
                       2.0 * static_cast<double>(linktest::kSecond);
  const bool highRate = onTicks && options.settings.probesPerSecond >= kHighRate;
  ProbeIo io(socket.Descriptor(), socket.DualStack() ? target.Mapped() : target, detailed,
             highRate);
  linktest::ProbeEngine engine(
      {.sendBatch =
           [&](std::span<const linktest::OutgoingProbe> probes) { return io.Send(probes); },
       .mostPerBatch = io.MostPerBatch()});
  io.Attach(engine);
  io.AskReceiveBuffer(capture::kCaptureReceiveBufferBytes);
  capture::DatagramLog log;
  if (options.settings.dscp != 0) {
    if (const int code = io.SetDscp(options.settings.dscp); code != 0) {
      err.Line(std::string(kPrefix) + "cannot mark the probes with DSCP " +
               std::to_string(options.settings.dscp) + ": " + std::strerror(code));
      return ExitStatus::kSocketFailure;
    }
  }
  linktest::RunLabels labels{
      .peer = targetText, .local = {}, .started = capture::IsoLocalTime(linktest::WallNow())};
  if (!engine.Start(options.settings, labels)) {
    err.Line(kPrefix + std::string("the settings are out of range"));
    return ExitStatus::kUsage;
  }
  const bool stamp = options.settings.kind == linktest::ProbeKind::kStamp;
  const std::string length =
      options.settings.duration > 0
          ? " for " + Number(static_cast<double>(options.settings.duration) / 1e9) + " s"
      : options.settings.count > 0 ? ", " + std::to_string(options.settings.count) + " probes"
                                   : std::string(", until interrupted");
  err.Line("probing " + targetText + ReachNote(options.reach, target) + ": " +
           Number(options.settings.probesPerSecond) + (stamp ? " STAMP" : "") + " probes/s of " +
           std::to_string(options.settings.size) + " bytes" + length);
  // Interval reports go where they do not break the JSON on stdout.
  const auto report = [&](const linktest::IntervalFigures& figures) {
    if (options.json) {
      err.Line(IntervalLine(figures));
    } else {
      services.out.Write(IntervalLine(figures) + "\n");
      services.out.EndRecord();
    }
  };
  const linktest::Nanos reportEvery = options.agent.interval ? options.agent.interval->count() : 0;
  linktest::Nanos nextReport = linktest::MonotonicNow() + reportEvery;

  int stopsSeen = 0;
  int localAsks = 0;
  const auto toSteady = [](linktest::Nanos ns) {
    return SteadyTime(
        std::chrono::duration_cast<SteadyTime::duration>(std::chrono::nanoseconds(ns)));
  };
  // Fast enough, the loop wakes on the schedule alone, a batch of probes a tick, and reads the
  // echoes that came meanwhile all at once; slower, it also wakes as an echo comes.
  linktest::Nanos lastWake = linktest::MonotonicNow();
  std::optional<TickReader> tickReader;
  if (highRate) tickReader.emplace(io, tick);
  while (engine.State() != linktest::RunState::kFinished) {
    // Once the sending is over, this thread reads again, so that no echo that came is left
    // unread when the wait for the last ones ends.
    if (tickReader && engine.State() != linktest::RunState::kRunning) tickReader.reset();
    if (!tickReader) io.ReadWaiting();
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
    if (io.LastSendError() != 0 && engine.Snapshot().sent == 0) {
      // Not one probe went out: the socket cannot reach the host at all.
      err.Line(kPrefix + SocketFailureText("send to " + targetText, io.LastSendError()));
      return ExitStatus::kSocketFailure;
    }
    if (reportEvery > 0 && linktest::MonotonicNow() >= nextReport) {
      report(engine.TakeInterval());
      nextReport += reportEvery;
    }
    std::optional<linktest::Nanos> wake = engine.NextWake();
    if (!wake) break;
    const bool scheduled = onTicks && engine.State() == linktest::RunState::kRunning;
    if (scheduled) wake = std::max(*wake, lastWake + tick);
    if (reportEvery > 0) wake = std::min(*wake, nextReport);
    const WaitEnd end = services.signals.WaitUntil(toSteady(*wake),
                                                   scheduled ? -1 : socket.Descriptor(), stopsSeen);
    lastWake = linktest::MonotonicNow();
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
  }
  if (reportEvery > 0) {
    const linktest::IntervalFigures last = engine.TakeInterval();
    if (last.endNs > last.startNs) report(last);
  }
  linktest::LinkResults results = engine.Snapshot();
  // What the kernel dropped with the socket's buffer full, and the reader with its hand-over
  // full, may have been echoes: the summary says so beside the loss.
  if (const auto drops = capture::SystemDropCount(services.sockets, socket.Handle())) {
    log.NoteSystemDrops(*drops);
  }
  const capture::LogCounts lost = log.Counts();
  results.systemDropped = lost.droppedBySystem;
  results.logDropped = lost.droppedByLog;
  if (options.json) {
    const std::vector<linktest::SeriesPoint> series = engine.Series();
    services.out.Write(linktest::ResultsJson(results, series) + "\n");
  } else {
    services.out.Write(linktest::ResultsText(results));
  }
  services.out.Flush();
  if (io.LastSendError() != 0) {
    err.Line("last send failure: " +
             SocketFailureText("send to " + targetText, io.LastSendError()));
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
