#include "cli/command_start.h"

#include "cli/reach_arguments.h"

namespace cli {

CommandStart::CommandStart(CliServices& services, std::string_view prefix)
    : services_(services), prefix_(prefix) {}

bool CommandStart::StartWinsock() {
  winsock_.emplace(services_.sockets);
  if (winsock_->StartupError() == 0) return true;
  Refuse(SocketFailureText("WSAStartup", winsock_->StartupError()), ExitStatus::kSocketFailure);
  return false;
}

std::optional<udp::NetAddress> CommandStart::Target(const std::string& host, std::uint16_t port,
                                                    const udp::ReachSettings& reach) {
  return Take(ResolveTarget(services_.sockets, host, port, reach), ExitStatus::kUsage);
}

bool CommandStart::OpenPcap(DatagramOutput& output, const std::string& path) {
  if (path.empty()) return true;
  return Take(output.OpenPcap(path), ExitStatus::kUsage).has_value();
}

std::shared_ptr<DatagramSocket> CommandStart::OpenToward(const udp::NetAddress& target,
                                                         std::uint16_t fromPort,
                                                         const udp::ReachSettings& reach) {
  return Take(DatagramSocket::OpenToward(services_.sockets, target, fromPort, reach),
              ExitStatus::kSocketFailure)
      .value_or(nullptr);
}

std::optional<CommandStart::Sender> CommandStart::StartSender(const std::string& host,
                                                              std::uint16_t port,
                                                              std::uint16_t fromPort,
                                                              const udp::ReachSettings& reach) {
  if (!StartWinsock()) return std::nullopt;
  const std::optional<udp::NetAddress> target = Target(host, port, reach);
  if (!target) return std::nullopt;
  std::shared_ptr<DatagramSocket> socket = OpenToward(*target, fromPort, reach);
  if (!socket) return std::nullopt;
  return Sender{*target, std::move(socket)};
}

ExitStatus CommandStart::Refuse(std::string_view text, ExitStatus status) {
  services_.err.Line(prefix_ + std::string(text));
  failed_ = status;
  return status;
}

}  // namespace cli
