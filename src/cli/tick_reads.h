#pragma once
// What one tick of `pellow-cli run` reads from the endpoint, as rows to print: the one datagram
// the program's tick reads (with the details a look before the read gives: the kernel's receive
// time, the address it came to, the real length of one too long to take), or, with capture all,
// every datagram the capture's reader read since the tick before, the newest sender becoming the
// endpoint's peer.

#include <cstdint>
#include <functional>
#include <memory>

#include "capture/datagram.h"
#include "cli/checked.h"
#include "platform/winsock/winsock.h"
#include "udp/udp_endpoint.h"

namespace cli {

class TickReads {
 public:
  // Takes a row, and says whether that was enough (--count reached): no more are taken.
  using Show = std::function<bool(const capture::LoggedDatagram& row)>;

  virtual ~TickReads() = default;

  // Does this tick's reading, handing each datagram to show, oldest first.
  virtual void Read(const Show& show) = 0;
  // Datagrams read but let go before they could be shown, since the call before.
  virtual std::uint64_t TakeUnprinted() { return 0; }
};

// One datagram a tick, as the program reads without capture all.
std::unique_ptr<TickReads> OneDatagramATick(winsock::Winsock& sockets, udp::UdpEndpoint& endpoint);

// Every datagram, read on the capture's own thread (EX.dat's CAPTUREALL); rowsKept as LOGROWS
// says. Nothing, with the reason, when the reader cannot start. Goes before the endpoint's socket.
Checked<std::shared_ptr<TickReads>> EveryDatagramATick(winsock::Winsock& sockets,
                                                       udp::UdpEndpoint& endpoint,
                                                       std::int32_t rowsKept);

}  // namespace cli
