// A capture file for the benches that open one: 64-byte datagrams 10 us apart, from `peers`
// loopback peers to one local port, saved as the log saves its rows.
#pragma once

#include <cstddef>
#include <string>

#include "capture/write_result.h"

namespace bench {

[[nodiscard]] capture::WriteResult WriteSyntheticCapture(const std::string& path,
                                                         std::size_t datagrams, std::size_t peers);

}  // namespace bench
