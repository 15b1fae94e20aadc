#pragma once
// What the log records of the endpoint's own reads and sends, which the Winsock calls do not
// tell: when a datagram arrived, its real length when too long, the address it came to, and the
// address a send leaves from. For the one read per tick (capture all off) and for every send.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/datagram.h"
#include "platform/winsock/winsock.h"
#include "udp/net_address.h"

namespace capture {

// The next datagram waiting on a socket, looked at without taking it off the queue.
struct WaitingDatagram {
  std::int64_t timeNs = 0;   // the kernel's receive time, where it stamps one
  std::uint32_t length = 0;  // the real length, over kLargestReceived for one to be dropped
  std::string bytes;         // up to kLargestReceived of them
  udp::NetAddress sender;
  udp::NetAddress local;  // the address it was sent to, with the socket's port
  ArrivalMarks marks;     // its TTL and TOS byte, after EnableArrivalDetails
};

// Asks the system to stamp every datagram with its receive time and destination address from
// now on; the endpoint's own reads are unaffected. False when the handle names no open socket.
bool EnableArrivalDetails(winsock::Winsock& sockets, winsock::SOCKET socket);

// The datagram waiting on the socket, left on the queue: the endpoint's recvfrom that follows
// reads this very one. Nothing when none is waiting or the handle names no open socket. Its
// time is the kernel's after EnableArrivalDetails, else the time of this call. `empty`, where
// given, is true only when the system said that nothing is waiting (so a read now would find
// nothing either); false when a datagram waits or the look failed (a read would tell why).
std::optional<WaitingDatagram> PeekWaitingDatagram(winsock::Winsock& sockets,
                                                   winsock::SOCKET socket, bool* empty = nullptr);

// The address a datagram sent to peer leaves from: the socket's own when bound to one, else the
// one the system's routes pick, with the socket's port (0 before its first send); 0.0.0.0:0
// when the handle names no open socket. Found without sending anything; the caller keeps it per
// peer, as routes seldom change.
udp::NetAddress LocalAddressToward(winsock::Winsock& sockets, winsock::SOCKET socket,
                                   const udp::NetAddress& peer);

// The socket's count of datagrams the system dropped before anyone could read them (its receive
// buffer full), since the socket was made; read at every tick and status refresh, with capture
// all or without. Nothing when the handle names no open socket or the system does not tell.
std::optional<std::uint64_t> SystemDropCount(winsock::Winsock& sockets, winsock::SOCKET socket);

// The addresses of this host's interfaces, port 0 (what an echo must not answer on its own port).
std::vector<udp::NetAddress> HostAddresses();

// The wall clock, nanoseconds since 1970 UTC: the time of a sent row.
std::int64_t WallClockNow();

// The row of a send the endpoint has just made, by its LastResult: ok, or failed with the Winsock
// code. bytes (what was to go out, viewed, not copied) give the length either way.
NewDatagram SentRow(std::int64_t timeNs, std::string_view bytes, const udp::NetAddress& peer,
                    const udp::NetAddress& local, std::int32_t lastResult);

// The row of the datagram the endpoint's own read takes next (capture all off): ok, or too long
// by its real length. Views waiting's bytes.
NewDatagram ReceivedRow(const WaitingDatagram& waiting);

}  // namespace capture
