#pragma once
// One tick of the poll timer over the UDP endpoint, apart from any window: at most one datagram
// read, then the automatic line when the settings ask for it. The main window shows what a tick
// did; pellow-cli prints it. Both go through these, so they behave alike to the byte.

#include <optional>
#include <string>

#include "app/clock.h"
#include "capture/capture_reader.h"
#include "capture/datagram_log.h"
#include "platform/text/regional.h"
#include "udp/udp_endpoint.h"
#include "udp/udp_settings.h"

namespace app {

// One receive that never waits: the datagram's bytes (the sender is now the endpoint's peer), or
// nothing when none was waiting or the read failed, which a tick passes over in silence.
std::optional<std::string> ReceiveForTick(udp::UdpEndpoint& endpoint);

// A tick with capture all on (EX.dat's CAPTUREALL): the datagrams the reader read since the tick
// before go into the log, and the newest one's sender becomes the endpoint's peer, as the
// endpoint's own read would have made it. The report tells what the tick shows.
capture::TickReport DrainForTick(capture::CaptureReader& reader, capture::DatagramLog& log,
                                 udp::UdpEndpoint& endpoint);

// The automatic line for a tick now, or nothing when TxAutoMsg is off.
std::optional<std::string> AutoLineForTick(const udp::UdpSettings& settings, Clock& clock,
                                           const text::RegionalSettings& regional);

// The parameter panel: the role (and " (Disabled)"), this host's address, the peer and the port,
// on four lines broken by a lone CR.
std::string ParameterText(const udp::UdpSettings& settings, const std::string& thisIp);

}  // namespace app
