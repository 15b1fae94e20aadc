#pragma once
// A network of the test's own: a thread that leaves the machine's network for a fresh one holding
// nothing but its loopback, switched on. There a test may use a fixed port, such as the program's
// default 12345, without meeting any other socket on the machine. Sockets keep the network they
// were made in, so whatever the body opens stays there after the thread has ended.

#include <cstdint>
#include <functional>
#include <optional>

namespace testing_support {

// Runs body on a thread of its own in a fresh network and waits for it to end. False, with body
// not run, when no network could be made: that takes the right to administer the system
// (CAP_SYS_ADMIN), which the superuser has.
bool RunInPrivateNetwork(const std::function<void()>& body);

// Switches on the loopback of the network this thread is in; false when that failed.
bool SwitchOnLoopback();

// The kernel's count of UDP datagrams dropped for a full receive buffer (the Udp line's
// RcvbufErrors in /proc/net/snmp) in the network this thread is in; nothing when unreadable.
std::optional<std::uint64_t> ReceiveBufferErrors();

}  // namespace testing_support
