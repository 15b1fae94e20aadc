#include "cli/send_command.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "capture/endpoint_details.h"
#include "cli/argument_values.h"
#include "cli/command_start.h"
#include "cli/datagram_socket.h"
#include "cli/error_answers.h"
#include "cli/host_address.h"
#include "cli/paced_sending.h"
#include "cli/reach_arguments.h"
#include "cli/saved_packet_source.h"
#include "cli/traffic_summary.h"
#include "packets/rate_sender.h"
#include "packets/rate_text.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli send: ";

using Clock = std::chrono::steady_clock;

}  // namespace

Checked<SendOptions> ReadSendOptions(const ParsedOptions& parsed) {
  using Result = Checked<SendOptions>;
  SendOptions options;
  const auto& operands = parsed.Operands();
  options.packetName = parsed.Value("packet");
  const bool saved = parsed.Has("packet");
  if (saved && options.packetName.empty()) return Result::Fail("--packet needs a NAME");
  if (saved) {
    if (operands.size() == 1 || operands.size() > 2) {
      return Result::Fail("--packet takes HOST and PORT or neither");
    }
    if (parsed.Has("hex") || parsed.Has("file")) {
      return Result::Fail("--packet sends the saved packet's data: no --hex or --file");
    }
    options.hostGiven = !operands.empty();
  } else if (parsed.Has("folder")) {
    return Result::Fail("--folder is where --packet's PK.dat is");
  }
  if (operands.size() < 2 && !saved) return Result::Fail("missing HOST and PORT");
  if (options.hostGiven) {
    options.host = operands[0];
    const Checked<std::uint16_t> port = ParsePort(operands[1], "PORT");
    if (!port) return Result::Fail(port.Text());
    options.port = *port;
  }
  options.folder = parsed.Value("folder");
  if (parsed.Has("folder") && options.folder.empty())
    return Result::Fail("--folder needs a folder");

  if (!saved) {
    const int sources =
        static_cast<int>(operands.size() > 2) + parsed.Count("hex") + parsed.Count("file");
    if (sources == 0) return Result::Fail("missing TEXT (or --hex, --file)");
    if (sources > 1 || operands.size() > 3) {
      return Result::Fail("one datagram at a time: TEXT, --hex or --file, once");
    }
    if (operands.size() > 2) {
      options.payload = {PayloadSource::Kind::kText, operands[2],
                         parsed.Has("raw") ? TextEncoding::kRaw : TextEncoding::kWindows1252};
    } else if (parsed.Has("hex")) {
      options.payload = {PayloadSource::Kind::kHex, parsed.Value("hex")};
    } else {
      options.payload = {PayloadSource::Kind::kFile, parsed.Value("file")};
    }
  }

  if (parsed.Has("rate") && parsed.Has("bitrate")) {
    return Result::Fail("--rate or --bitrate, not both");
  }
  if ((parsed.Has("rate") || parsed.Has("bitrate")) && parsed.Has("interval")) {
    return Result::Fail("--rate and --bitrate set the pace themselves: no --interval with them");
  }
  if (parsed.Has("rate")) {
    options.rate = packets::ParseRate(parsed.Value("rate"));
    if (!options.rate) {
      return Result::Fail("--rate '" + parsed.Value("rate") +
                          "' is not a number of datagrams per second above 0");
    }
  }
  if (parsed.Has("bitrate")) {
    options.bitRate = packets::ParseBitRate(parsed.Value("bitrate"));
    if (!options.bitRate) {
      return Result::Fail("--bitrate '" + parsed.Value("bitrate") +
                          "' is not bits per second above 0 (2.5M, 800k, 1G)");
    }
  }
  // With a rate (or a duration) the datagrams go until the end is reached or interrupted.
  if (options.rate || options.bitRate || parsed.Has("duration")) options.repeat = 0;
  if (parsed.Has("repeat")) {
    // 0 is a count here: until interrupted.
    if (parsed.Value("repeat") == "0") {
      options.repeat = 0;
    } else if (auto fault = ReadGiven(parsed, "repeat", ParseCount, options.repeat)) {
      return Result::Fail(*fault);
    }
  }
  if (auto fault = ReadGiven(parsed, "interval", ParseDuration, options.interval)) {
    return Result::Fail(*fault);
  }
  if (auto fault = ReadGiven(parsed, "duration", ParseDuration, options.duration)) {
    return Result::Fail(*fault);
  }
  options.scheduleGiven = parsed.Has("interval") || parsed.Has("repeat") || parsed.Has("rate") ||
                          parsed.Has("bitrate") || parsed.Has("duration");
  if (auto fault = ReadGiven(parsed, "from-port", ParsePort, options.fromPort)) {
    return Result::Fail(*fault);
  }
  if (auto fault = ReadGiven(parsed, "wait", ParseDuration, options.wait)) {
    return Result::Fail(*fault);
  }
  if (auto fault = ReadGiven(parsed, "count", ParseCount, options.count)) {
    return Result::Fail(*fault);
  }
  const Checked<OutputChoice> output = ReadOutputChoice(parsed);
  if (!output) return Result::Fail(output.Text());
  options.output = *output;
  const Checked<udp::ReachSettings> reach = ReadReach(parsed);
  if (!reach) return Result::Fail(reach.Text());
  options.reach = *reach;
  return options;
}

ExitStatus SendDatagrams(const SendOptions& given, CliServices& services) {
  SendOptions options = given;
  const StatusOutput& err = services.err;
  CommandStart prologue(services, kPrefix);
  if (!prologue.StartWinsock()) return prologue.Failed();
  std::optional<packets::PayloadTemplate> savedPayload;
  if (!options.packetName.empty()) {
    const std::string folder = options.folder.empty() ? services.settingsFolder : options.folder;
    const std::optional<packets::SavedPacket> packet =
        prologue.Take(LoadSavedPacket(folder, options.packetName), ExitStatus::kUsage);
    if (!packet) return prologue.Failed();
    if (!options.hostGiven) {
      if (packet->To.empty()) {
        return prologue.Refuse(
            "the packet '" + packet->Name + "' goes to the endpoint's peer: give HOST and PORT",
            ExitStatus::kUsage);
      }
      const std::optional<HostAndPort> to =
          prologue.Take(SplitHostAndPort(packet->To), ExitStatus::kUsage);
      if (!to) return prologue.Failed();
      options.host = to->host;
      options.port = to->port;
    }
    // Its own schedule, unless the command line gave one: REPEAT ms apart, COUNT of them (until
    // interrupted when it repeats without a count).
    if (!options.scheduleGiven) {
      if (packet->RepeatMs > 0) {
        options.interval = std::chrono::milliseconds(packet->RepeatMs);
        options.repeat = packet->Count > 0 ? static_cast<std::uint64_t>(packet->Count) : 0;
      } else if (packet->Count > 0) {
        options.repeat = static_cast<std::uint64_t>(packet->Count);
      }
    }
    savedPayload = prologue.Take(PacketPayload(*packet), ExitStatus::kUsage);
    if (!savedPayload) return prologue.Failed();
  }
  const std::optional<udp::NetAddress> target =
      prologue.Target(options.host, options.port, options.reach);
  if (!target) return prologue.Failed();
  const udp::NetAddress targetPeer = *target;
  packets::PayloadTemplate payloadTemplate = packets::PayloadTemplate::Fixed({});
  if (savedPayload) {
    payloadTemplate = *savedPayload;
  } else {
    const std::optional<std::string> payload =
        prologue.Take(ReadPayload(options.payload, services.stdinFd), ExitStatus::kUsage);
    if (!payload) return prologue.Failed();
    if (options.payload.kind == PayloadSource::Kind::kText &&
        options.payload.encoding == TextEncoding::kWindows1252) {
      const std::size_t replaced = CharactersReplaced(options.payload.value, *payload);
      if (replaced > 0) {
        err.Line(kPrefix + std::to_string(replaced) +
                 (replaced == 1 ? " character" : " characters") +
                 " that Windows-1252 lacks went as '?' (--raw sends the bytes as given)");
      }
    }
    payloadTemplate = packets::PayloadTemplate::Fixed(*payload);
  }
  const std::size_t payloadSize = payloadTemplate.FirstSize();
  std::optional<double> rate = options.rate;
  if (options.bitRate) {
    rate = packets::RateOfBitRate(*options.bitRate, payloadSize);
    if (!rate) {
      return prologue.Refuse("an empty datagram carries no bits: --bitrate needs a payload",
                             ExitStatus::kUsage);
    }
  }
  DatagramOutput output(services.out, options.output.format);
  if (!prologue.OpenPcap(output, options.output.pcapPath)) return prologue.Failed();
  const std::shared_ptr<DatagramSocket> opened =
      prologue.OpenToward(targetPeer, options.fromPort, options.reach);
  if (!opened) return prologue.Failed();
  DatagramSocket& socket = *opened;
  // The ICMP answers (a closed port's "port unreachable") come to the error queue, to be told.
  ErrorAnswers answers;
  (void)packets::native::EnableErrorQueue(socket.Descriptor());

  const auto start = Clock::now();
  TrafficSummary replies(start);
  std::uint64_t sent = 0;
  bool countReached = false;
  udp::NetAddress localPeer;
  udp::NetAddress local;
  // Reads the replies waiting; true once --count of them came.
  const auto readReplies = [&] {
    bool drained = false;
    for (;;) {
      int code = 0;
      const std::optional<ReceivedDatagram> reply = socket.Receive(code);
      if (!reply) {
        // An ICMP answer fails a read as it fails a send: take it off the queue and read on.
        if (code != 0 && !drained) {
          drained = true;
          DrainAnswers(socket.Descriptor(), answers);
          continue;
        }
        return countReached;
      }
      const udp::NetAddress& peer = reply->from;
      // Replies nearly always come from the one target: its local address is looked up once.
      if (!(peer == localPeer)) {
        localPeer = peer;
        local = capture::LocalAddressToward(services.sockets, socket.Handle(), peer);
      }
      capture::LoggedDatagram row;
      row.timeNs = capture::WallClockNow();
      row.length = static_cast<std::uint32_t>(reply->bytes.size());
      row.peer = &peer;
      row.local = &local;
      row.bytes = reply->bytes;
      output.Put(row);
      replies.CountReceived(reply->bytes.size());
      if (options.count && replies.Datagrams() >= *options.count) countReached = true;
      if (countReached) return true;
    }
  };
  // Waits until the time, reading replies when they are waited for; false when asked to stop.
  const auto waitUntil = [&](SteadyTime until) {
    for (;;) {
      if (countReached || services.out.Error() != 0 || output.CaptureFailed()) return false;
      const int fd = options.WaitsForReplies() ? socket.Descriptor() : -1;
      // And by the time the capture file's records must be handed over.
      const WaitEnd end = services.signals.WaitUntil(std::min(until, output.Due()), fd);
      if (end == WaitEnd::kStop) return false;
      output.HandOverIfDue();
      if (end == WaitEnd::kDeadline && Clock::now() >= until) return true;
      if (end == WaitEnd::kReadable) readReplies();
    }
  };

  bool stopped = false;
  bool failed = false;
  std::string summary;
  if (rate) {
    // At a rate: the packets engine paces and batches; failures are counted, not fatal.
    const std::int64_t startNs = SteadyNs();
    packets::SendLimit limit;
    if (options.repeat > 0) limit.count = options.repeat;
    if (options.duration) {
      limit.durationNs =
          std::chrono::duration_cast<std::chrono::nanoseconds>(*options.duration).count();
    }
    packets::native::SocketPort port(
        socket.Descriptor(), DestinationOf(socket.DualStack() ? targetPeer.Mapped() : targetPeer),
        [&answers](const packets::native::ErrorReport& report) { answers.Add(report); },
        // No transmit times are read here: runs toward loopback may go segmented.
        winsock::posix::Segmenting::kTowardLoopback);
    packets::RateSender sender(payloadTemplate, *rate, limit, port, startNs);
    // The capture file gets each batch's sent rows as the interval's sends give them, in one go:
    // at 500,000/s a flush per datagram would cost more than the sending.
    udp::NetAddress sentFrom;
    std::vector<capture::LoggedDatagram> sentRows;
    if (!options.output.pcapPath.empty()) {
      sender.onSent = [&](std::span<const std::string_view> datagrams, std::int64_t wallNs) {
        // The socket's port is known once it sent.
        if (sentFrom == udp::NetAddress())
          sentFrom = capture::LocalAddressToward(services.sockets, socket.Handle(), targetPeer);
        sentRows.resize(datagrams.size());
        for (std::size_t i = 0; i < datagrams.size(); ++i) {
          capture::LoggedDatagram& row = sentRows[i];
          row.timeNs = wallNs;
          row.direction = capture::Direction::kOut;
          row.length = static_cast<std::uint32_t>(datagrams[i].size());
          row.peer = &targetPeer;
          row.local = &sentFrom;
          row.bytes = datagrams[i];
        }
        output.PutManyToCapture(sentRows);
      };
    }
    std::map<int, bool> told;
    sender.onFailure = [&](int code, std::uint64_t) {
      // Each kind of failure is told once as it happens; the summary counts them all.
      if (!told[code]) err.Line(kPrefix + SocketFailureText("send to " + targetPeer.Text(), code));
      told[code] = true;
    };
    PacedLoop loop;
    loop.sendDue = [&](std::int64_t nowNs) {
      // A duration ends on the clock: a sender that could not keep up stops there all the same,
      // and its summary's mean rate shows the shortfall.
      // What was due inside it still goes, one batch at most.
      sender.SendDue(nowNs, capture::WallClockNow());
      output.HandOverIfDue();
      if (limit.durationNs && nowNs - startNs >= *limit.durationNs) return false;
      return !sender.Finished() && !countReached;
    };
    // At a high rate it wakes once a batch is due, not for each datagram.
    // And by the time the capture file's records must be handed over.
    loop.nextDueNs = [&] {
      const auto handOver = output.Due();
      if (handOver == CaptureFile::Clock::time_point::max()) return sender.WakeNs();
      const std::int64_t handOverNs =
          std::chrono::duration_cast<std::chrono::nanoseconds>(handOver.time_since_epoch()).count();
      return std::min(sender.WakeNs(), handOverNs);
    };
    loop.progress = [&](std::int64_t nowNs) { return sender.Tally().LiveText(nowNs); };
    if (options.WaitsForReplies()) loop.readReplies = [&] { readReplies(); };
    stopped = !RunPaced(loop, socket, services, answers);
    sent = sender.Tally().Sent();
    failed = sender.Tally().Failed() > 0;
    summary = sender.Tally().SummaryText(SteadyNs()) + " to " + targetPeer.Text() +
              ReachNote(options.reach, targetPeer);
  } else {
    SteadyTime next = start;
    const SteadyTime endAt = options.duration ? start + *options.duration : SteadyTime::max();
    udp::NetAddress sentFrom;
    std::string bytes;
    for (std::uint64_t i = 0; (options.repeat == 0 || i < options.repeat) && !stopped; ++i) {
      if (i > 0) {
        next += options.interval;
        if (next >= endAt) break;
        if (!waitUntil(next)) {
          stopped = true;
          break;
        }
      }
      const std::int64_t wallNs = capture::WallClockNow();
      bytes = payloadTemplate.Render(i + 1, wallNs);
      // The answers to earlier datagrams first: one left pending would fail this send.
      DrainAnswers(socket.Descriptor(), answers);
      int code = socket.SendTo(targetPeer, bytes);
      if (code == winsock::WSAECONNREFUSED || code == winsock::WSAECONNRESET) {
        DrainAnswers(socket.Descriptor(), answers);
        code = socket.SendTo(targetPeer, bytes);
      }
      if (code == 0 && !options.output.pcapPath.empty()) {
        // The capture file holds the exchange both ways; the socket's port is known once it sent.
        if (sent == 0)
          sentFrom = capture::LocalAddressToward(services.sockets, socket.Handle(), targetPeer);
        capture::LoggedDatagram row;
        row.timeNs = wallNs;
        row.direction = capture::Direction::kOut;
        row.length = static_cast<std::uint32_t>(bytes.size());
        row.peer = &targetPeer;
        row.local = &sentFrom;
        row.bytes = bytes;
        output.PutToCapture(row);
      }
      if (code != 0) {
        output.Flush();
        err.Line(kPrefix + SocketFailureText("send to " + targetPeer.Text(), code));
        for (const std::string& line : answers.Lines()) err.Line(line);
        return ExitStatus::kSocketFailure;
      }
      ++sent;
    }
    DrainAnswers(socket.Descriptor(), answers);
    summary = "sent " + std::to_string(sent) + (sent == 1 ? " datagram of " : " datagrams of ") +
              std::to_string(sent == 0 ? payloadSize : bytes.size()) +
              ((sent == 0 ? payloadSize : bytes.size()) == 1 ? " byte to " : " bytes to ") +
              targetPeer.Text() + ReachNote(options.reach, targetPeer);
  }
  if (!stopped && options.WaitsForReplies() && !countReached) {
    const SteadyTime until = options.wait ? Clock::now() + *options.wait : SteadyTime::max();
    waitUntil(until);
  }
  DrainAnswers(socket.Descriptor(), answers);
  output.Flush();

  err.Line(summary);
  for (const std::string& line : answers.Lines()) err.Line(line);
  if (options.WaitsForReplies()) err.Line(replies.Text(Clock::now()));
  // Output that could not be written is a failure, whatever came back.
  if (const std::optional<std::string> lost = output.LostOutput()) {
    err.Line(kPrefix + *lost);
    return ExitStatus::kOutputFailed;
  }
  // A port that answered "unreachable" (or a send that failed) is a socket failure, whatever
  // came back otherwise.
  if (answers.Any() || failed) return ExitStatus::kSocketFailure;
  if (!options.WaitsForReplies()) return ExitStatus::kDone;
  if (services.signals.StopRequested() || services.out.Error() != 0) return ExitStatus::kDone;
  if (replies.Datagrams() == 0 || (options.count && !countReached)) return ExitStatus::kNothingCame;
  return ExitStatus::kDone;
}

}  // namespace cli
