#pragma once
// One saved packet of the packets window and PK.dat: a named datagram, where it goes, what it
// holds as the operator typed it, and how often it repeats. The lines of PK.dat that this program
// does not know stay with the packet they stood in, at the place they stood, so that a file
// written by a later copy survives a save by this one.

#include <cstdint>
#include <string>
#include <vector>

namespace packets {

// The fields of a packet in the order PK.dat writes them after its NAME line.
enum class PacketField { kTo, kData, kHex, kMacros, kRepeat, kCount };
inline constexpr int kPacketFieldCount = 6;

// A line of PK.dat this program does not read, and after how many of the fields above (in their
// written order) it stood.
struct KeptLine {
  int after = 0;  // 0: right after NAME; kPacketFieldCount: after the last field
  std::string text;
  bool operator==(const KeptLine&) const = default;
};

struct SavedPacket {
  std::string Name;
  std::string To;    // "host:port", "[v6]:port", or empty for the endpoint's current peer
  std::string Data;  // the escaped text as shown (or hex bytes when Hex), one line
  bool Hex = false;
  bool Macros = false;
  std::int32_t RepeatMs = 0;  // 0: sent once per Send
  std::int32_t Count = 0;     // datagrams per Start; 0: until stopped
  std::vector<KeptLine> kept;

  bool operator==(const SavedPacket&) const = default;
};

// Every packet of PK.dat in file order, with the lines that stood before the first NAME.
struct PacketList {
  std::vector<std::string> preamble;
  std::vector<SavedPacket> packets;

  // The first packet whose name matches, compared in capitals without outer blanks (as set
  // labels are); -1 when none does or the name is blank.
  int Find(const std::string& name) const;

  bool operator==(const PacketList&) const = default;
};

}  // namespace packets
