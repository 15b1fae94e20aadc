#pragma once
// The C library's reading of a dotted IPv4 address, in a file of its own: the POSIX socket
// headers and the Winsock layer's cannot meet in one file.

#include <cstdint>
#include <optional>

namespace fuzz {

// inet_aton's address in network byte order, or nothing when it does not take the text.
std::optional<uint32_t> PosixInetAton(const char* text);

}  // namespace fuzz
