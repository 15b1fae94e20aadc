#pragma once
// The steps pellow-cli's commands begin with before their own work: Winsock started, HOST
// resolved (the group options refused unless it is a group), the capture file opened, the socket
// opened. Each command takes the steps it needs in its own order, with its own steps between
// them (send loads a saved packet first, listen resolves --bind, replay opens its capture
// first); a step that fails tells why on stderr after the command's prefix and leaves the exit
// status the command ends with, so that every command words and ends its start alike.
//
//   CommandStart prologue(services, kPrefix);
//   if (!prologue.StartWinsock()) return prologue.Failed();
//   const std::optional<udp::NetAddress> target = prologue.Target(host, port, reach);
//   if (!target) return prologue.Failed();

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/checked.h"
#include "cli/cli_services.h"
#include "cli/datagram_output.h"
#include "cli/datagram_socket.h"
#include "cli/exit_status.h"
#include "udp/net_address.h"
#include "udp/reach_settings.h"

namespace cli {

class CommandStart {
 public:
  CommandStart(CliServices& services, std::string_view prefix);
  CommandStart(const CommandStart&) = delete;
  CommandStart& operator=(const CommandStart&) = delete;

  // Winsock started for as long as this lives: declared before the sockets, it is cleaned up
  // after they are closed. A failure is a socket failure.
  [[nodiscard]] bool StartWinsock();
  // HOST resolved with the port put to it, group options refused unless it is a group
  // (ResolveTarget); a failure is a usage fault.
  [[nodiscard]] std::optional<udp::NetAddress> Target(const std::string& host, std::uint16_t port,
                                                      const udp::ReachSettings& reach);
  // The capture file, when a path is given; a failure is a usage fault.
  [[nodiscard]] bool OpenPcap(DatagramOutput& output, const std::string& path);
  // A sender's socket toward target (DatagramSocket::OpenToward); a failure is a socket failure.
  [[nodiscard]] std::shared_ptr<DatagramSocket> OpenToward(const udp::NetAddress& target,
                                                           std::uint16_t fromPort,
                                                           const udp::ReachSettings& reach);

  // A sender with no step of its own between these: Winsock started, HOST resolved, the socket
  // toward it opened (StartWinsock, Target, OpenToward).
  struct Sender {
    udp::NetAddress target;
    std::shared_ptr<DatagramSocket> socket;
  };
  [[nodiscard]] std::optional<Sender> StartSender(const std::string& host, std::uint16_t port,
                                                  std::uint16_t fromPort,
                                                  const udp::ReachSettings& reach);

  // A step of the command's own: its value, or its failure told, ending with status.
  template <class T>
  [[nodiscard]] std::optional<T> Take(Checked<T> step, ExitStatus status) {
    if (step) return std::move(step.Value());
    Refuse(step.Text(), status);
    return std::nullopt;
  }
  // A failure of the command's own, told; ends with status (returned, for `return
  // prologue.Refuse`).
  ExitStatus Refuse(std::string_view text, ExitStatus status);

  // The status the failed step left; kDone while none failed.
  ExitStatus Failed() const { return failed_; }

 private:
  CliServices& services_;
  std::string prefix_;
  std::optional<WinsockSession> winsock_;
  ExitStatus failed_ = ExitStatus::kDone;
};

}  // namespace cli
