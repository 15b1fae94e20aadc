#include "cli/saved_packet_source.h"

#include "cli/argument_values.h"
#include "packets/packets_file.h"

namespace cli {

Checked<HostAndPort> SplitHostAndPort(const std::string& text) {
  using Result = Checked<HostAndPort>;
  std::string host;
  std::string port;
  if (text.starts_with("[")) {
    const auto close = text.find(']');
    if (close == std::string::npos || text.size() < close + 2 || text[close + 1] != ':') {
      return Result::Fail("'" + text + "' is not [ADDRESS]:PORT");
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || text.find(':') != colon) {
      return Result::Fail("'" + text + "' is not HOST:PORT");
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const Checked<std::uint16_t> number = ParsePort(port, "the packet's To");
  if (!number) return Result::Fail(number.Text());
  return HostAndPort{host, *number};
}

Checked<packets::SavedPacket> LoadSavedPacket(const std::string& folder, const std::string& name) {
  using Result = Checked<packets::SavedPacket>;
  const std::string path = folder + (folder.ends_with("/") ? "" : "/") + "PK.dat";
  packets::PacketList list;
  if (const settings::FileResult read = packets::LoadPackets(path, list); !read.Ok()) {
    return Result::Fail("no saved packets: " + read.Text());
  }
  const int index = list.Find(name);
  if (index < 0) return Result::Fail("no packet named '" + name + "' in " + path);
  return list.packets[static_cast<std::size_t>(index)];
}

Checked<packets::PayloadTemplate> PacketPayload(const packets::SavedPacket& packet) {
  using Result = Checked<packets::PayloadTemplate>;
  if (!packet.Hex) return packets::PayloadTemplate::FromText(packet.Data, packet.Macros);
  std::string fault;
  auto bytes = packets::PayloadTemplate::FromHex(packet.Data, fault);
  if (!bytes) return Result::Fail("the packet '" + packet.Name + "': " + fault);
  return *bytes;
}

}  // namespace cli
