#pragma once
// What the replay's boxes ask for, read as the operator typed it: the file, an address to send
// to (or none, for the endpoint's peer), a speed or a rate (not both), the port filters and the
// number of loops. A box that does not read is refused with the box's name and what it takes,
// and nothing starts.

#include <optional>
#include <string>

#include "packets/replayer.h"
#include "udp/net_address.h"

namespace packetsui {

// The boxes' texts, each up to its first line break (a pasted one).
struct ReplayBoxes {
  std::string file;
  std::string to;
  std::string speed;
  std::string rate;
  std::string sourcePort;
  std::string destinationPort;
  std::string loops;
};

struct ReplayChoice {
  packets::ReplayOptions options;
  std::optional<udp::NetAddress> to;  // nothing: the endpoint's peer
};

// The choice; nothing, with the reason in fault, when a box does not read.
std::optional<ReplayChoice> ReadReplayBoxes(const ReplayBoxes& boxes, std::string& fault);

}  // namespace packetsui
