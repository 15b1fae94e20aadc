/*
 * Wraps inet_aton so that its zero return for refused text becomes nullopt.
 */
#include "posix_inet_aton.h"

#include <arpa/inet.h>

namespace fuzz {

std::optional<uint32_t> PosixInetAton(const char* text) {
  in_addr address{};
  if (inet_aton(text, &address) == 0) return std::nullopt;
  return address.s_addr;
}

}  // namespace fuzz
