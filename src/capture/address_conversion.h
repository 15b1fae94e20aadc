#pragma once
// Between the POSIX side's plain addresses and the endpoint's address values.

#include <cstddef>

#include "capture/raw_address.h"
#include "udp/net_address.h"

namespace capture {

udp::NetAddress FromRaw(const RawAddress& raw);
// An IPv4-mapped address becomes its IPv4 address.
RawAddress ToRaw(const udp::NetAddress& address);

struct NetAddressHash {
  std::size_t operator()(const udp::NetAddress& address) const;
};

}  // namespace capture
