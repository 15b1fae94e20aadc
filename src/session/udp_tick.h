#pragma once
// What a tick of the poll timer, the receive panel after a start and the parameter panel say,
// apart from any window: the main window shows them, pellow-cli prints and sends them, so both
// behave alike to the byte. (What a tick reads is the traffic's: session::Traffic::Receive.)

#include <optional>
#include <string>

#include "platform/result/result.h"
#include "platform/text/regional.h"
#include "session/clock.h"
#include "udp/net_address.h"
#include "udp/udp_endpoint.h"
#include "udp/udp_settings.h"

namespace session {

// The automatic line for a tick now, or nothing when TxAutoMsg is off.
std::optional<std::string> AutoLineForTick(const udp::UdpSettings& settings, Clock& clock,
                                           const text::RegionalSettings& regional);

// What the running endpoint reaches beyond unicast, as the parameter panel shows it.
struct PanelReach {
  bool broadcasting = false;
  std::optional<udp::NetAddress> joinedGroup;
  bool dualStack = false;

  static PanelReach Of(const udp::UdpEndpoint& endpoint);
};

// The reach as the log window's status line ends: "Broadcast", "Group: 239.1.2.3", both apart
// by two blanks, or empty when neither is on.
std::string ReachStatusText(const PanelReach& reach);

// What the receive panel shows after a start: its status, or "Ready" when it has none.
std::string StartStatusText(const result::Result<>& status);

// The parameter panel: the role (and " (Disabled)"), this host's address (thisIp: what is shown
// for it), the peer and the port, on four lines broken by a lone CR. The broadcast permission
// ends the first line ("UDP Client Broadcast"), the joined group the last ("Port: 12345
// Group:239.1.2.3"); with IPv6 the peer is in its standard form when it is an address. Without
// reach the lines are as they always were.
std::string ParameterText(const udp::UdpSettings& settings, const std::string& thisIp,
                          const PanelReach& reach = {});

}  // namespace session
