#pragma once
// `send --packet NAME`: a saved packet of PK.dat in the settings folder, its To split into host
// and port, and what its Data sends.

#include <cstdint>
#include <string>

#include "cli/checked.h"
#include "packets/payload_template.h"
#include "packets/saved_packet.h"

namespace cli {

struct HostAndPort {
  std::string host;
  std::uint16_t port = 0;
};

// "host:port", "10.0.0.1:5000", "[::1]:5000": the host without brackets and the port; the reason
// for anything else.
Checked<HostAndPort> SplitHostAndPort(const std::string& text);

// The packet named name in folder's PK.dat (names compared as set labels are); the reason when
// there is no such file or packet.
Checked<packets::SavedPacket> LoadSavedPacket(const std::string& folder, const std::string& name);

// What the packet's Data sends: hex bytes, or text with its escapes (and macros when on).
Checked<packets::PayloadTemplate> PacketPayload(const packets::SavedPacket& packet);

}  // namespace cli
