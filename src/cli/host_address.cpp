#include "cli/host_address.h"

#include <cstring>

#include "udp/winsock_error_text.h"

namespace cli {

Checked<winsock::u_long> ResolveHost(winsock::Winsock& sockets, std::string_view host,
                                     std::string_view what) {
  const std::string name(host);
  // The broadcast address is INADDR_NONE to inet_addr; it is an address all the same.
  if (name == "255.255.255.255") return winsock::INADDR_NONE;
  const winsock::u_long dotted = winsock::inet_addr(name.c_str());
  if (dotted != winsock::INADDR_NONE) return dotted;
  const winsock::hostent* entry = name.empty() ? nullptr : sockets.gethostbyname(name.c_str());
  if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr ||
      entry->h_length != 4) {
    const int code = name.empty() ? winsock::WSAHOST_NOT_FOUND : sockets.WSAGetLastError();
    return Checked<winsock::u_long>::Fail("cannot resolve host '" + name + "' for " +
                                          std::string(what) + ": " + udp::WinsockErrorText(code));
  }
  winsock::u_long address = 0;
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  return address;
}

winsock::sockaddr_in AddressRecord(winsock::u_long address, winsock::u_short port) {
  winsock::sockaddr_in record{};
  record.sin_family = static_cast<std::int16_t>(winsock::AF_INET);
  record.sin_port = winsock::htons(port);
  record.sin_addr.s_addr = address;
  return record;
}

udp::NetAddress PeerOf(const winsock::sockaddr_in& record) {
  return udp::NetAddress::Ipv4(record.sin_addr.s_addr, winsock::ntohs(record.sin_port));
}

}  // namespace cli
