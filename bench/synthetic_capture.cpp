/*
 * Builds the rows in a log sized for them all, reusing one row whose time and peer alone change,
 * then returns the result of saving it.
 */
#include "synthetic_capture.h"

#include <cstdint>

#include "capture/datagram_log.h"
#include "capture/log_files.h"

namespace bench {

capture::WriteResult WriteSyntheticCapture(const std::string& path, std::size_t datagrams,
                                           std::size_t peers) {
  constexpr std::int64_t kStart = 1'800'000'000'000'000'000;
  capture::DatagramLog log(datagrams);
  const std::string payload(64, 'p');
  capture::NewDatagram row;
  row.length = 64;
  row.bytes = payload;
  row.local = udp::NetAddress::Ipv4(0x0100007F, 12345);
  for (std::size_t n = 0; n < datagrams; ++n) {
    row.timeNs = kStart + static_cast<std::int64_t>(n) * 10'000;
    // Peers take turns by port: with 3 peers, rows 0 to 3 use 20000, 20001, 20002, 20000. peers
    // must not be zero.
    row.peer = udp::NetAddress::Ipv4(0x0100007F, static_cast<std::uint16_t>(20000 + n % peers));
    log.Append(row);
  }
  return capture::SavePcap(path, log);
}

}  // namespace bench
