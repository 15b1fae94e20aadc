#pragma once
// The loops of send --rate/--bitrate and replay: datagrams from pellow-cli's socket on a schedule
// of the packets engine, the replies read meanwhile when they are waited for, the error queue's
// answers collected, a progress line on stderr when it is a terminal, until done or stopped.

#include <cstdint>
#include <functional>

#include "cli/cli_services.h"
#include "cli/datagram_socket.h"
#include "cli/error_answers.h"
#include "packets/native_port.h"
#include "packets/send_tally.h"
#include "udp/net_address.h"

namespace cli {

// The socket's view of where it sends, as the POSIX side takes it.
packets::native::Destination DestinationOf(const udp::NetAddress& address);

struct PacedLoop {
  // Sends what is due at nowNs; false once everything is sent.
  std::function<bool(std::int64_t nowNs)> sendDue;
  std::function<std::int64_t()> nextDueNs;                  // when to call sendDue again
  std::function<std::string(std::int64_t nowNs)> progress;  // the live line
  std::function<void()> readReplies;                        // empty: replies are not waited for
};

// Runs the loop on the steady clock; false when it was stopped (a signal, or stdout failed).
bool RunPaced(const PacedLoop& loop, DatagramSocket& socket, CliServices& services,
              ErrorAnswers& answers);

// The steady clock's nanoseconds, as the pacer counts them.
std::int64_t SteadyNs();

}  // namespace cli
