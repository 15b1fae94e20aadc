#include "support/private_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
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
