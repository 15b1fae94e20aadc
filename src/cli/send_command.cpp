#include "cli/send_command.h"

#include <chrono>

#include "capture/endpoint_details.h"
#include "cli/argument_values.h"
#include "cli/datagram_socket.h"
#include "cli/host_address.h"
#include "cli/reach_arguments.h"
#include "cli/traffic_summary.h"

namespace cli {

namespace {

constexpr const char* kPrefix = "pellow-cli send: ";

using Clock = std::chrono::steady_clock;

}  // namespace

Checked<SendOptions> ReadSendOptions(const ParsedOptions& parsed) {
  using Result = Checked<SendOptions>;
  SendOptions options;
  const auto& operands = parsed.Operands();
  if (operands.size() < 2) return Result::Fail("missing HOST and PORT");
  options.host = operands[0];
  const Checked<std::uint16_t> port = ParsePort(operands[1], "PORT");
  if (!port) return Result::Fail(port.Text());
  options.port = *port;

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

  if (auto fault = ReadGiven(parsed, "repeat", ParseCount, options.repeat)) {
    return Result::Fail(*fault);
  }
  if (auto fault = ReadGiven(parsed, "interval", ParseDuration, options.interval)) {
    return Result::Fail(*fault);
  }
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

ExitStatus SendDatagrams(const SendOptions& options, CliServices& services) {
  const StatusOutput& err = services.err;
  WinsockSession session(services.sockets);
  if (session.StartupError() != 0) {
    err.Line(kPrefix + SocketFailureText("WSAStartup", session.StartupError()));
    return ExitStatus::kSocketFailure;
  }
  const Checked<udp::NetAddress> address =
      ResolveAddress(services.sockets, options.host, "HOST", options.reach.Ipv6);
  if (!address) {
    err.Line(kPrefix + address.Text());
    return ExitStatus::kUsage;
  }
  const udp::NetAddress targetPeer = address->WithPort(options.port);
  if (const std::string misused = GroupOptionsMisused(options.reach, targetPeer);
      !misused.empty()) {
    err.Line(kPrefix + misused);
    return ExitStatus::kUsage;
  }
  const Checked<std::string> payload = ReadPayload(options.payload, services.stdinFd);
  if (!payload) {
    err.Line(kPrefix + payload.Text());
    return ExitStatus::kUsage;
  }
  if (options.payload.kind == PayloadSource::Kind::kText &&
      options.payload.encoding == TextEncoding::kWindows1252) {
    const std::size_t replaced = CharactersReplaced(options.payload.value, *payload);
    if (replaced > 0) {
      err.Line(kPrefix + std::to_string(replaced) + (replaced == 1 ? " character" : " characters") +
               " that Windows-1252 lacks went as '?' (--raw sends the bytes as given)");
    }
  }
  DatagramOutput output(services.out, options.output.format);
  if (!options.output.pcapPath.empty()) {
    const Checked<bool> opened = output.OpenPcap(options.output.pcapPath);
    if (!opened) {
      err.Line(kPrefix + opened.Text());
      return ExitStatus::kUsage;
    }
  }
  const auto opened =
      DatagramSocket::OpenToward(services.sockets, targetPeer, options.fromPort, options.reach);
  if (!opened) {
    err.Line(kPrefix + opened.Text());
    return ExitStatus::kSocketFailure;
  }
  DatagramSocket& socket = **opened;

  const auto start = Clock::now();
  TrafficSummary replies(start);
  std::uint64_t sent = 0;
  bool countReached = false;
  udp::NetAddress localPeer;
  udp::NetAddress local;
  // Reads the replies waiting; true once --count of them came.
  const auto readReplies = [&] {
    for (;;) {
      int code = 0;
      const std::optional<ReceivedDatagram> reply = socket.Receive(code);
      if (!reply) return countReached;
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
      if (countReached || services.out.Error() != 0) return false;
      const int fd = options.WaitsForReplies() ? socket.Descriptor() : -1;
      const WaitEnd end = services.signals.WaitUntil(until, fd);
      if (end == WaitEnd::kStop) return false;
      if (end == WaitEnd::kDeadline) return true;
      readReplies();
    }
  };

  bool stopped = false;
  SteadyTime next = start;
  udp::NetAddress sentFrom;
  for (std::uint64_t i = 0; i < options.repeat && !stopped; ++i) {
    if (i > 0) {
      next += options.interval;
      if (!waitUntil(next)) {
        stopped = true;
        break;
      }
    }
    const int code = socket.SendTo(targetPeer, *payload);
    if (code == 0 && !options.output.pcapPath.empty()) {
      // The capture file holds the exchange both ways; the socket's port is known once it sent.
      if (i == 0)
        sentFrom = capture::LocalAddressToward(services.sockets, socket.Handle(), targetPeer);
      capture::LoggedDatagram row;
      row.timeNs = capture::WallClockNow();
      row.direction = capture::Direction::kOut;
      row.length = static_cast<std::uint32_t>(payload->size());
      row.peer = &targetPeer;
      row.local = &sentFrom;
      row.bytes = *payload;
      output.PutToCapture(row);
    }
    if (code != 0) {
      output.Flush();
      err.Line(kPrefix + SocketFailureText("send to " + targetPeer.Text(), code));
      return ExitStatus::kSocketFailure;
    }
    ++sent;
  }
  if (!stopped && options.WaitsForReplies()) {
    const SteadyTime until = options.wait ? Clock::now() + *options.wait : SteadyTime::max();
    waitUntil(until);
  }
  output.Flush();

  err.Line("sent " + std::to_string(sent) + (sent == 1 ? " datagram of " : " datagrams of ") +
           std::to_string(payload->size()) + (payload->size() == 1 ? " byte to " : " bytes to ") +
           targetPeer.Text() + ReachNote(options.reach, targetPeer));
  if (!options.WaitsForReplies()) return ExitStatus::kDone;
  err.Line(replies.Text(Clock::now()));
  if (services.signals.StopRequested() || services.out.Error() != 0) return ExitStatus::kDone;
  if (replies.Datagrams() == 0 || (options.count && !countReached)) return ExitStatus::kNothingCame;
  return ExitStatus::kDone;
}

}  // namespace cli
