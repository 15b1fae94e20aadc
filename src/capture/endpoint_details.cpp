#include "capture/endpoint_details.h"

#include "capture/posix_capture.h"

namespace capture {

bool EnableArrivalDetails(winsock::Winsock& sockets, winsock::SOCKET socket) {
  const int fd = sockets.NativeDescriptor(socket);
  return fd >= 0 && native::EnableArrivalDetails(fd);
}

std::optional<WaitingDatagram> PeekWaitingDatagram(winsock::Winsock& sockets,
                                                   winsock::SOCKET socket) {
  const int fd = sockets.NativeDescriptor(socket);
  if (fd < 0) return std::nullopt;
  return native::PeekWaiting(fd);
}

PeerAddress LocalAddressToward(winsock::Winsock& sockets, winsock::SOCKET socket,
                               const PeerAddress& peer) {
  const int fd = sockets.NativeDescriptor(socket);
  if (fd < 0) return {};
  return native::LocalAddressToward(fd, peer);
}

std::int64_t WallClockNow() { return native::WallClockNs(); }

}  // namespace capture
