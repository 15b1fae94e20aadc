#pragma once
// A STAMP sender as the reflector keys its sessions: the window's STAMP role and pellow-cli's
// listen --stamp key their senders alike.

#include "linktest/stamp_reflector.h"
#include "udp/net_address.h"

namespace session {

// Its address as 16 bytes (IPv4 as mapped) and its port.
linktest::ReflectorPeer StampPeerOf(const udp::NetAddress& address);

}  // namespace session
