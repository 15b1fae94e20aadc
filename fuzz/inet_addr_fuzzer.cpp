// Any text as a dotted IPv4 address for winsock::inet_addr (up to its first zero byte, as the
// call reads it). Over the characters of the dotted forms it reads as the C library's inet_aton
// does, which takes the same forms; an address it gives is written back by inet_ntoa as a dotted
// decimal text that reads as the same address.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/winsock/winsock.h"
#include "posix_inet_aton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz::Check;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* cp = text.c_str();
  const std::string_view read(cp);  // up to the first zero byte
  const winsock::u_long address = winsock::inet_addr(cp);

  // inet_aton also stops at a blank; Winsock takes nothing after the address.
  if (read.find_first_not_of("0123456789abcdefABCDEFxX.") == std::string_view::npos) {
    const auto expected = fuzz::PosixInetAton(cp);
    Check(address == (expected ? *expected : winsock::INADDR_NONE),
          "the dotted forms read as the C library reads them");
  } else {
    Check(address == winsock::INADDR_NONE, "a text with other characters is no address");
  }

  if (address != winsock::INADDR_NONE) {
    winsock::Winsock sockets;
    const char* dotted = sockets.inet_ntoa(winsock::in_addr{address});
    Check(dotted != nullptr && std::strlen(dotted) <= 15, "inet_ntoa writes a dotted address");
    Check(winsock::inet_addr(dotted) == address, "the dotted text reads as the same address");
  }
  return 0;
}
