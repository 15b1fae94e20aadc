#include "cli/host_address.h"

#include <cstring>
#include <optional>

#include "udp/winsock_error_text.h"

namespace cli {

namespace {

// A name never holds a colon: a text with one that is no IPv6 address is an address with a port
// stuck to it, which no lookup would find.
template <typename T>
Checked<T> NoHostText(const std::string& name, std::string_view what) {
  return Checked<T>::Fail("'" + name + "' for " + std::string(what) +
                          " is no IPv4 address, IPv6 address or host name (the port goes apart)");
}

}  // namespace

Checked<winsock::u_long> ResolveHost(winsock::Winsock& sockets, std::string_view host,
                                     std::string_view what) {
  const std::string name(host);
  // The broadcast address is INADDR_NONE to inet_addr; it is an address all the same.
  if (name == "255.255.255.255") return winsock::INADDR_NONE;
  const winsock::u_long dotted = winsock::inet_addr(name.c_str());
  // INADDR_NONE here means the text is no dotted address, since the one address with that value
  // has returned already.
  if (dotted != winsock::INADDR_NONE) return dotted;
  if (name.find(':') != std::string::npos) return NoHostText<winsock::u_long>(name, what);
  // An empty name is never looked up; it gets the host-not-found code below without asking Winsock
  // for an error that no call has set.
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

Checked<udp::NetAddress> ResolveAddress(winsock::Winsock& sockets, std::string_view host,
                                        std::string_view what, bool ipv6) {
  using Result = Checked<udp::NetAddress>;
  if (const auto literal = udp::NetAddress::ParseHost(host)) {
    // A mapped literal is an IPv4 host.
    if (const auto v4 = literal->Ipv4Address()) return udp::NetAddress::Ipv4(*v4);
    return *literal;
  }
  if (host.find(':') != std::string_view::npos) {
    return NoHostText<udp::NetAddress>(std::string(host), what);
  }
  if (!ipv6) {
    const Checked<winsock::u_long> address = ResolveHost(sockets, host, what);
    if (!address) return Result::Fail(address.Text());
    return udp::NetAddress::Ipv4(*address);
  }
  const std::string name(host);
  winsock::addrinfo hints{};
  hints.ai_family = winsock::AF_UNSPEC;
  hints.ai_socktype = winsock::SOCK_DGRAM;
  winsock::addrinfo* found = nullptr;
  const int code = name.empty() ? winsock::WSAHOST_NOT_FOUND
                                : sockets.getaddrinfo(name.c_str(), nullptr, &hints, &found);
  std::optional<udp::NetAddress> first;
  for (const winsock::addrinfo* entry = found; code == 0 && entry != nullptr && !first;
       entry = entry->ai_next) {
    first = udp::NetAddress::FromRecord(entry->ai_addr, static_cast<int>(entry->ai_addrlen));
  }
  if (found != nullptr) sockets.freeaddrinfo(found);
  if (!first) {
    return Result::Fail("cannot resolve host '" + name + "' for " + std::string(what) + ": " +
                        udp::WinsockErrorText(code != 0 ? code : winsock::WSAHOST_NOT_FOUND));
  }
  // A mapped answer is an IPv4 host.
  if (const auto v4 = first->Ipv4Address()) return udp::NetAddress::Ipv4(*v4);
  return first->WithPort(0);
}

}  // namespace cli
