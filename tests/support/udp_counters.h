#pragma once
// What the kernel counts for UDP in the network of the calling thread (the "Udp:" lines of
// /proc/thread-self/net/snmp). In a network of the test's own (RunInPrivateNetwork) no other
// socket on the machine adds to them, so a rise is the test's own.

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace testing_support {

// The count of that name ("RcvbufErrors", "InDatagrams", ...); nothing when it is not there.
inline std::optional<std::uint64_t> UdpCounter(std::string_view wanted) {
  std::ifstream snmp("/proc/thread-self/net/snmp");
  std::string names;
  std::string values;
  // The names' line, then the values' line, for each protocol.
  while (std::getline(snmp, names) && std::getline(snmp, values)) {
    if (names.rfind("Udp: ", 0) != 0) continue;
    std::istringstream n(names);
    std::istringstream v(values);
    std::string name;
    std::string value;
    while (n >> name && v >> value) {
      if (name == wanted) return std::stoull(value);
    }
  }
  return std::nullopt;
}

}  // namespace testing_support
