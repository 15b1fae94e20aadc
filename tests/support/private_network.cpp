#include "support/private_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

bool SwitchOnLoopback() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool on = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  on = on && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return on;
}

std::optional<std::uint64_t> ReceiveBufferErrors() {
  // thread-self: the file of this thread's network, not the process's first thread's.
  std::ifstream snmp("/proc/thread-self/net/snmp");
  std::string names;
  std::string values;
  while (std::getline(snmp, names) && std::getline(snmp, values)) {
    if (names.rfind("Udp: ", 0) != 0) continue;
    std::istringstream n(names);
    std::istringstream v(values);
    std::string name;
    std::string value;
    while (n >> name && v >> value) {
      if (name == "RcvbufErrors") return std::stoull(value);
    }
  }
  return std::nullopt;
}

bool RunInPrivateNetwork(const std::function<void()>& body) {
  bool entered = false;
  std::thread worker([&] {
    // A network namespace belongs to the thread that makes it; the rest of the process stays.
    if (unshare(CLONE_NEWNET) != 0 || !SwitchOnLoopback()) return;
    entered = true;
    body();
  });
  worker.join();
  return entered;
}

}  // namespace testing_support
