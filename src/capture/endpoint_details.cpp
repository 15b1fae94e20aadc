/*
 * Bridges the endpoint's Winsock handles and the native socket calls beneath them. Each function
 * given a handle first turns it into a descriptor, answers with an empty or false result when that
 * is negative, and otherwise converts addresses with ToRaw on the way in and FromRaw on the way
 * out. SentRow and ReceivedRow shape what was learnt into a NewDatagram whose bytes stay a view of
 * the caller's buffer, so that buffer must last until the row has been appended.
 */
#include "capture/endpoint_details.h"

#include "capture/address_conversion.h"
#include "capture/posix_capture.h"
#include "udp/udp_endpoint.h"

namespace capture {

bool EnableArrivalDetails(winsock::Winsock& sockets, winsock::SOCKET socket) {
  const int fd = sockets.NativeDescriptor(socket);
  return fd >= 0 && native::EnableArrivalDetails(fd);
}

std::optional<WaitingDatagram> PeekWaitingDatagram(winsock::Winsock& sockets,
                                                   winsock::SOCKET socket, bool* empty) {
  // Cleared before the handle is looked up, so the early return below cannot leave a stale true
  // behind.
  if (empty != nullptr) *empty = false;
  const int fd = sockets.NativeDescriptor(socket);
  if (fd < 0) return std::nullopt;
  auto raw = native::PeekWaiting(fd, empty);
  if (!raw) return std::nullopt;
  return WaitingDatagram{raw->timeNs,          raw->length,         std::move(raw->bytes),
                         FromRaw(raw->sender), FromRaw(raw->local), raw->marks};
}

udp::NetAddress LocalAddressToward(winsock::Winsock& sockets, winsock::SOCKET socket,
                                   const udp::NetAddress& peer) {
  const int fd = sockets.NativeDescriptor(socket);
  if (fd < 0) return {};
  const auto local = native::LocalAddressToward(fd, ToRaw(peer));
  return local ? FromRaw(*local) : udp::NetAddress{};
}

std::optional<std::uint64_t> SystemDropCount(winsock::Winsock& sockets, winsock::SOCKET socket) {
  const int fd = sockets.NativeDescriptor(socket);
  if (fd < 0) return std::nullopt;
  return native::SystemDrops(fd);
}

std::vector<udp::NetAddress> HostAddresses() {
  std::vector<udp::NetAddress> addresses;
  for (const RawAddress& raw : native::HostAddresses()) addresses.push_back(FromRaw(raw));
  return addresses;
}

std::int64_t WallClockNow() { return native::WallClockNs(); }

NewDatagram SentRow(std::int64_t timeNs, std::string_view bytes, const udp::NetAddress& peer,
                    const udp::NetAddress& local, std::int32_t lastResult) {
  NewDatagram row;
  row.timeNs = timeNs;
  row.direction = Direction::kOut;
  row.length = static_cast<std::uint32_t>(bytes.size());
  row.peer = peer;
  row.local = local;
  row.bytes = bytes;
  if (udp::IsWinsockError(lastResult)) {
    row.status = RowStatus::kFailed;
    // Winsock codes, 10054 for example, fit in 16 bits; after a successful send code keeps its
    // default 0.
    row.code = static_cast<std::uint16_t>(lastResult);
  }
  return row;
}

NewDatagram ReceivedRow(const WaitingDatagram& waiting) {
  NewDatagram row;
  row.timeNs = waiting.timeNs;
  row.direction = Direction::kIn;
  // Strictly greater: a datagram of exactly kLargestReceived bytes still counts as received whole.
  row.status = waiting.length > kLargestReceived ? RowStatus::kTooLong : RowStatus::kOk;
  row.length = waiting.length;
  row.peer = waiting.sender;
  row.local = waiting.local;
  row.bytes = waiting.bytes;
  // DatagramLog::Append stores the marks only for a kOk row; a kTooLong one loses them there.
  row.marks = waiting.marks;
  return row;
}

}  // namespace capture
