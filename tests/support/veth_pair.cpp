/*
 * Builds and removes the pair by running the `ip` command through the shell, judging each step by
 * its exit status alone because the output is thrown away. Make checks for root and for `ip`,
 * clears leftovers, then creates the namespaces, the link and the addresses in that order, since
 * each step needs the one before. A failure fills whyNot and returns null, and the destructor of
 * the half-built pair deletes whichever namespaces madeA_ and madeB_ record. In does without `ip`:
 * it opens the namespace's file and moves a new thread into it.
 */
#include "support/veth_pair.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {
namespace {

constexpr const char* kPrefix = "pellow-";

// `ip` with a time limit, so that a wedged command cannot hang the test.
bool Run(const std::string& command) {
  const std::string line = "timeout 20 " + command + " >/dev/null 2>&1";
  return std::system(line.c_str()) == 0;
}

bool HaveIp() { return Run("ip -V"); }

// Namespaces named after a process that no longer runs are leftovers of a test that died.
void RemoveLeftovers() {
  DIR* folder = ::opendir("/run/netns");
  if (folder == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(kPrefix)) continue;
    const std::string rest = name.substr(std::char_traits<char>::length(kPrefix));
    const long pid = std::strtol(rest.c_str(), nullptr, 10);
    // Signal 0 sends nothing and only asks whether the process exists; ESRCH alone means it does
    // not, while EPERM would mean a live process of another user. For pellow-4321-0a, strtol stops
    // at the second dash and gives 4321.
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      stale.push_back(name);
    }
  }
  ::closedir(folder);
  for (const std::string& name : stale) Run("ip netns delete " + name);
}

std::string NewName(char side) {
  // Each call takes a new number, so the first pair of process 4321 is pellow-4321-0a and
  // pellow-4321-1b.
  static std::atomic<int> counter{0};
  return kPrefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + side;
}

}  // namespace

std::unique_ptr<VethPair> VethPair::Make(std::string& whyNot) {
  if (::geteuid() != 0) {
    whyNot = "needs root to make network namespaces";
    return nullptr;
  }
  if (!HaveIp()) {
    whyNot = "needs the ip command (iproute2) to make network namespaces";
    return nullptr;
  }
  RemoveLeftovers();
  std::unique_ptr<VethPair> pair(new VethPair);
  pair->a_ = {NewName('a'), "va", "10.77.0.1", "fd77::1", "fe80::1"};
  pair->b_ = {NewName('b'), "vb", "10.77.0.2", "fd77::2", "fe80::2"};
  pair->madeA_ = Run("ip netns add " + pair->a_.ns);
  pair->madeB_ = pair->madeA_ && Run("ip netns add " + pair->b_.ns);
  if (!pair->madeB_) {
    whyNot = "network namespaces are not available here (ip netns add failed)";
    return nullptr;
  }
  // Both ends are created inside their namespaces, so the fixed names va and vb cannot clash with
  // devices of another pair.
  if (!Run("ip link add " + pair->a_.device + " netns " + pair->a_.ns + " type veth peer name " +
           pair->b_.device + " netns " + pair->b_.ns)) {
    whyNot = "a veth pair could not be made (ip link add failed)";
    return nullptr;
  }
  // The chain stops at the first command that fails. The default routes come last because a route
  // through a device needs that device up.
  for (const Side* side : {&pair->a_, &pair->b_}) {
    // No generated link-local address: each side has a fixed one without duplicate detection,
    // usable at once.
    const bool ready =
        pair->Ip(*side, "link set lo up") &&
        pair->Ip(*side, "link set " + side->device + " addrgenmode none") &&
        pair->Ip(*side, "addr add " + side->ipv4 + "/24 broadcast + dev " + side->device) &&
        pair->Ip(*side, "-6 addr add " + side->ipv6 + "/64 dev " + side->device + " nodad") &&
        pair->Ip(*side, "-6 addr add " + side->linkLocal + "/64 dev " + side->device + " nodad") &&
        pair->Ip(*side, "link set " + side->device + " up") &&
        pair->Ip(*side, "route add default dev " + side->device) &&
        pair->Ip(*side, "-6 route add default dev " + side->device);
    if (!ready) {
      whyNot = "the veth pair could not be configured";
      return nullptr;
    }
  }
  return pair;
}

VethPair::~VethPair() {
  // The veth pair goes with its namespaces.
  if (madeA_) Run("ip netns delete " + a_.ns);
  if (madeB_) Run("ip netns delete " + b_.ns);
}

bool VethPair::Ip(const Side& side, const std::string& arguments) const {
  return Run("ip -n " + side.ns + " " + arguments);
}

bool VethPair::In(const Side& side, const std::function<void()>& work) const {
  // Written by the thread and read only after join, so it needs no lock.
  bool entered = false;
  std::thread thread([&] {
    const int fd = ::open(("/run/netns/" + side.ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // The network namespace is a property of the thread, so only this one moves.
    entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    if (entered) work();
  });
  thread.join();
  return entered;
}

}  // namespace testing_support
