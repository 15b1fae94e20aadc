#include "capture/endpoint_details.h"

#include "capture/address_conversion.h"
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
  auto raw = native::PeekWaiting(fd);
  if (!raw) return std::nullopt;
  return WaitingDatagram{raw->timeNs, raw->length, std::move(raw->bytes), FromRaw(raw->sender),
                         FromRaw(raw->local)};
}

udp::NetAddress LocalAddressToward(winsock::Winsock& sockets, winsock::SOCKET socket,
                                   const udp::NetAddress& peer) {
  const int fd = sockets.NativeDescriptor(socket);
  if (fd < 0) return {};
  const auto local = native::LocalAddressToward(fd, ToRaw(peer));
  return local ? FromRaw(*local) : udp::NetAddress{};
}

std::int64_t WallClockNow() { return native::WallClockNs(); }

}  // namespace capture
