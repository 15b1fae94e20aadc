#include "packets/packet_to.h"

#include <charconv>

namespace packets {

std::optional<udp::NetAddress> ParseTo(std::string_view to, std::string& fault) {
  std::string_view host;
  std::string_view port;
  if (to.starts_with("[")) {
    const auto close = to.find(']');
    if (close == std::string_view::npos || close + 1 >= to.size() || to[close + 1] != ':') {
      fault = "To '" + std::string(to) + "' is not [ADDRESS]:PORT";
      return std::nullopt;
    }
    host = to.substr(1, close - 1);
    port = to.substr(close + 2);
  } else {
    const auto colon = to.rfind(':');
    if (colon == std::string_view::npos || to.find(':') != colon) {
      fault = "To '" + std::string(to) + "' is not ADDRESS:PORT";
      return std::nullopt;
    }
    host = to.substr(0, colon);
    port = to.substr(colon + 1);
  }
  unsigned number = 0;
  const auto read = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || read.ec != std::errc() || read.ptr != port.data() + port.size() ||
      number < 1 || number > 65535) {
    fault = "To '" + std::string(to) + "': the port is not 1 to 65535";
    return std::nullopt;
  }
  auto address = udp::NetAddress::ParseHost(host, static_cast<std::uint16_t>(number));
  if (!address) {
    fault = "To '" + std::string(to) + "': '" + std::string(host) + "' is not an address";
    return std::nullopt;
  }
  return address;
}

}  // namespace packets
