#include "cli/replay_command.h"

#include <map>

#include "cli/argument_values.h"
#include "cli/command_start.h"
#include "cli/common_options.h"
#include "cli/datagram_socket.h"
#include "cli/error_answers.h"
#include "cli/host_address.h"
#include "cli/paced_sending.h"
#include "cli/reach_arguments.h"
#include "packets/rate_text.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli replay: ";

}  // namespace

namespace {

// Fills options from parsed; the reason when something does not read.
std::optional<std::string> ReadInto(const ParsedOptions& parsed, ReplayCommandOptions& options) {
  const auto& operands = parsed.Operands();
  if (operands.size() < 3) return std::string("missing FILE, HOST and PORT");
  if (operands.size() > 3) return std::string("one FILE, HOST and PORT");
  options.replay.path = operands[0];
  options.host = operands[1];
  const Checked<std::uint16_t> port = ParsePort(operands[2], "PORT");
  if (!port) return std::string(port.Text());
  options.port = *port;
  if (parsed.Has("speed") && parsed.Has("rate")) return std::string("--speed or --rate, not both");
  if (parsed.Has("speed")) {
    const auto speed = packets::ParseRate(parsed.Value("speed"));
    if (!speed)
      return std::string("--speed '" + parsed.Value("speed") + "' is not a number above 0");
    options.replay.speed = *speed;
  }
  if (parsed.Has("rate")) {
    options.replay.rate = packets::ParseRate(parsed.Value("rate"));
    if (!options.replay.rate) {
      return std::string("--rate '" + parsed.Value("rate") +
                         "' is not a number of datagrams per second above 0");
    }
  }
  if (parsed.Has("src-port")) {
    const Checked<std::uint16_t> value = ParsePort(parsed.Value("src-port"), "--src-port");
    if (!value) return std::string(value.Text());
    options.replay.sourcePort = *value;
  }
  if (parsed.Has("dst-port")) {
    const Checked<std::uint16_t> value = ParsePort(parsed.Value("dst-port"), "--dst-port");
    if (!value) return std::string(value.Text());
    options.replay.destinationPort = *value;
  }
  if (parsed.Has("loop")) {
    if (parsed.Value("loop") == "0") {
      options.replay.loops = 0;
    } else if (auto fault = ReadGiven(parsed, "loop", ParseCount, options.replay.loops)) {
      return fault;
    }
  }
  if (auto fault = ReadGiven(parsed, "from-port", ParsePort, options.fromPort)) return fault;
  const Checked<udp::ReachSettings> reach = ReadReach(parsed);
  if (!reach) return std::string(reach.Text());
  options.reach = *reach;
  return std::nullopt;
}

}  // namespace

Checked<ReplayCommandOptions> ReadReplayOptions(const ParsedOptions& parsed) {
  ReplayCommandOptions options{};
  if (const std::optional<std::string> fault = ReadInto(parsed, options)) {
    return Checked<ReplayCommandOptions>::Fail(*fault);
  }
  return options;
}

ExitStatus ReplayCapture(const ReplayCommandOptions& options, CliServices& services) {
  const StatusOutput& err = services.err;
  CommandStart prologue(services, kPrefix);
  std::string fault;
  const std::unique_ptr<packets::Replayer> replayer =
      packets::Replayer::Open(options.replay, fault);
  if (!replayer) return prologue.Refuse(fault, ExitStatus::kUsage);
  // Replay takes no group options: its target is refused for none of them.
  const std::optional<CommandStart::Sender> sender =
      prologue.StartSender(options.host, options.port, options.fromPort, options.reach);
  if (!sender) return prologue.Failed();
  const udp::NetAddress target = sender->target;
  DatagramSocket& socket = *sender->socket;
  ErrorAnswers answers;
  (void)packets::native::EnableErrorQueue(socket.Descriptor());
  packets::native::SocketPort port(
      socket.Descriptor(), DestinationOf(socket.DualStack() ? target.Mapped() : target),
      [&answers](const packets::native::ErrorReport& report) { answers.Add(report); });
  std::map<int, bool> told;
  replayer->onFailure = [&](int code) {
    if (!told[code]) err.Line(kPrefix + SocketFailureText("send to " + target.Text(), code));
    told[code] = true;
  };

  const packets::CaptureCounts& counts = replayer->Counts();
  replayer->Start(SteadyNs());
  PacedLoop loop;
  loop.sendDue = [&](std::int64_t nowNs) { return replayer->SendDue(nowNs, port); };
  loop.nextDueNs = [&] { return replayer->NextDueNs(); };
  loop.progress = [&](std::int64_t nowNs) {
    std::string line = replayer->Tally().LiveText(nowNs);
    if (options.replay.loops != 1) line += ", loop " + std::to_string(replayer->LoopsDone() + 1);
    if (counts.datagrams > 0 && options.replay.loops == 1) {
      line += ", " + std::to_string(replayer->Tally().Sent() * 100 / counts.datagrams) + " %";
    }
    return line;
  };
  const bool finished = RunPaced(loop, socket, services, answers);

  std::string summary = replayer->Tally().SummaryText(SteadyNs()) + " to " + target.Text();
  summary += "; " + std::to_string(counts.file.frames) +
             (counts.file.frames == 1 ? " frame" : " frames") + " in " + options.replay.path;
  if (counts.filtered > 0) summary += ", " + std::to_string(counts.filtered) + " of other ports";
  if (counts.file.Skipped() > 0) summary += ", " + counts.file.SkippedText();
  err.Line(summary);
  for (const std::string& line : answers.Lines()) err.Line(line);
  if (!replayer->Fault().empty()) {
    err.Line(kPrefix + replayer->Fault());
    return ExitStatus::kUsage;
  }
  (void)finished;
  if (answers.Any() || replayer->Tally().Failed() > 0) return ExitStatus::kSocketFailure;
  return ExitStatus::kDone;
}

}  // namespace cli
