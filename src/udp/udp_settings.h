#pragma once
// The seven settings of the UDP endpoint and their file, SD.dat: one line per setting, a flag
// stored as its key alone, a text or number as key, TAB, value.

#include <cstdint>
#include <string>

#include "settings/file_result.h"
#include "settings/flags.h"

namespace udp {

struct UdpSettings {
  int16_t UdpEnabled = 0;  // start the endpoint; a flag (settings/flags.h)
  int16_t UdpServer = 0;   // server role; client when false
  std::string MyIp;        // this host's address as shown; empty: looked up
  std::string ExtIp;       // the client's peer; empty: the UDP start uses "127.0.0.1"
  int32_t Port = 0;        // its low 16 bits are the port; 0: the UDP start uses 12345
  int32_t TxInterval = 0;  // poll timer in milliseconds; 0 or less: no timer
  int16_t TxAutoMsg = 0;   // send a time-stamped line on every tick

  bool operator==(const UdpSettings&) const = default;
};

// Reads the file at path into record. The three flags become false first and are set by the
// presence of their keys alone; the texts and numbers keep their values unless the file has a
// line for them (the last one wins). Keys are compared in capitals; other lines are ignored.
// Fails with CouldNotOpen(path) when the file cannot be opened.
settings::FileResult LoadUdpSettings(const std::string& path, UdpSettings& record);

// Replaces the file at path with record: the flags that are true, the texts that are not empty
// and the numbers that are not 0, in member order. When the file cannot be written (a read-only
// folder, a full disk) the previous file stays whole and the result is
// CouldNotSave(path), for a caller that wants the operator to know.
settings::FileResult SaveUdpSettings(const std::string& path, const UdpSettings& record);

}  // namespace udp
