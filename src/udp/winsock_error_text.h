#pragma once
// Messages for the operator about Winsock error codes.

#include <cstdint>
#include <string>

namespace udp {

// The message for a Winsock error code ("Address already in use." for 10048); for a code without
// a message, "Unknown Error " and the code in decimal, then "." ("Unknown Error 10000.").
std::string WinsockErrorText(std::int32_t code);

}  // namespace udp
