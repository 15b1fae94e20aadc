#pragma once
// The bytes `send` puts in its datagram: TEXT from the command line (converted to Windows-1252
// unless raw), bytes given in hex, or a file's bytes ("-" for stdin), as they are.

#include <cstddef>
#include <string>

#include "cli/argument_values.h"
#include "cli/checked.h"
#include "platform/winsock/winsock.h"

namespace cli {

// The most one IPv4 UDP datagram carries.
inline constexpr std::size_t kLargestDatagram = winsock::kMaxUdpDatagram;

struct PayloadSource {
  enum class Kind { kText, kHex, kFile };
  Kind kind = Kind::kText;
  std::string value;  // the text, the hex, or the file's path
  TextEncoding encoding = TextEncoding::kWindows1252;
};

// The datagram's bytes, or why there are none to send: bad hex, a file that cannot be read, more
// bytes than one datagram carries. stdinFd is read for the path "-".
Checked<std::string> ReadPayload(const PayloadSource& source, int stdinFd);

}  // namespace cli
