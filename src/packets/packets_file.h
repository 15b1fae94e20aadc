#pragma once
// PK.dat, the saved packets, in the settings-line format: a NAME line opens a packet; TO, DATA,
// HEX, MACROS (keys alone, as flags are), REPEAT and COUNT (numbers) follow in that order, each
// only when it is not empty, off or 0. Every line ends with CR LF. A file in this form reads and
// writes back byte for byte.

#include <string>

#include "packets/saved_packet.h"
#include "settings/file_result.h"

namespace packets {

// The file's packets, keys in any case and with any separator of the settings-line grammar. A
// field seen twice in one packet keeps its last value; lines before the first NAME and lines
// with other keys are kept where they stood. CouldNotOpen(path) when the file cannot
// be read; the list is then empty.
settings::FileResult LoadPackets(const std::string& path, PacketList& list);

// The bytes SavePackets writes.
std::string PacketsFileContent(const PacketList& list);

// Replaces the file at path in one step (a new file beside it, renamed over it), so that either
// the old file or the whole new one is there afterwards; CouldNotSave(path) when it
// cannot be written.
settings::FileResult SavePackets(const std::string& path, const PacketList& list);

}  // namespace packets
