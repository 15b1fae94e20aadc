#pragma once
// The endpoint's reach beyond IPv4 unicast: broadcast, a multicast group, IPv6. Each is opt-in;
// with none of them the endpoint behaves exactly as it always has. Kept in EX.dat; they take
// effect at the next UDP start.

#include <cstdint>
#include <string>

#include "settings/extra_settings.h"

namespace udp {

struct ReachSettings {
  // BROADCAST: the socket may send to a broadcast address, and a client keeps sending to its
  // ExtIp after replies come.
  bool Broadcast = false;
  // MCASTGROUP: the group a server joins on its port (and leaves when it stops); empty: none.
  // A client sends to its ExtIp, which is then the group (an empty ExtIp becomes the group).
  std::string MulticastGroup;
  // MCASTIF: the interface of the group, by name, index or IPv4 address; empty: the system's
  // choice.
  std::string MulticastInterface;
  // MCASTTTL: how far a client's group datagrams go; 0 (or none given) means 1.
  std::int32_t MulticastTtl = 0;
  // MCASTNOLOOP: a client's group datagrams are not looped back to this host.
  bool MulticastNoLoop = false;
  // IPV6: one dual-stack socket; MyIp and ExtIp take IPv6 literals as well as IPv4 ones.
  bool Ipv6 = false;
  // Not in EX.dat: MulticastTtl is the TTL itself, 0 keeping the datagrams on this host
  // (pellow-cli's --ttl).
  bool TtlAsGiven = false;

  // Whether any of them changes what the endpoint does.
  bool InUse() const { return Broadcast || Ipv6 || !MulticastGroup.empty(); }
  // The TTL (or hop limit) a client's group datagrams carry.
  std::int32_t EffectiveTtl() const { return MulticastTtl == 0 && !TtlAsGiven ? 1 : MulticastTtl; }

  bool operator==(const ReachSettings&) const = default;
};

// The reach settings of EX.dat's record.
inline ReachSettings ReachOf(const settings::ExtraSettings& extra) {
  ReachSettings reach;
  reach.Broadcast = extra.Broadcast;
  reach.MulticastGroup = extra.MulticastGroup;
  reach.MulticastInterface = extra.MulticastInterface;
  reach.MulticastTtl = extra.MulticastTtl;
  reach.MulticastNoLoop = extra.MulticastNoLoop;
  reach.Ipv6 = extra.Ipv6;
  return reach;
}

}  // namespace udp
