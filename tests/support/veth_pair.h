#pragma once
// Two network namespaces of the test's own, joined by a veth pair: a real Ethernet segment for
// broadcast and multicast, made with `ip netns` and `ip link` when the test runs as root and
// removed again when the pair goes. Names carry the process id and a counter, so tests running
// side by side never meet; pairs left by a process that died are removed by the next one.

#include <functional>
#include <memory>
#include <string>

namespace testing_support {

class VethPair {
 public:
  struct Side {
    std::string ns;         // the namespace's name
    std::string device;     // the veth end inside it
    std::string ipv4;       // its address on the segment 10.77.0.0/24
    std::string ipv6;       // its address on the segment fd77::/64
    std::string linkLocal;  // fe80::1 or fe80::2, on device
  };

  // A new pair, or null with the reason in whyNot (not root, no `ip`, namespaces refused).
  static std::unique_ptr<VethPair> Make(std::string& whyNot);
  ~VethPair();
  VethPair(const VethPair&) = delete;
  VethPair& operator=(const VethPair&) = delete;

  const Side& A() const { return a_; }
  const Side& B() const { return b_; }
  // The broadcast address of the segment.
  static constexpr const char* kBroadcast = "10.77.0.255";

  // Runs `work` on a thread inside the side's namespace and waits for it; sockets made there
  // stay in that namespace whichever thread uses them later. False when the namespace could not
  // be entered.
  bool In(const Side& side, const std::function<void()>& work) const;

  // Runs `ip` with these arguments inside the side's namespace; true when it succeeded.
  bool Ip(const Side& side, const std::string& arguments) const;

 private:
  VethPair() = default;
  Side a_;
  Side b_;
  bool madeA_ = false;
  bool madeB_ = false;
};

}  // namespace testing_support
