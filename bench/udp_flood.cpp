// A paced loopback flood for the process benchmarks: `udp_flood <port> <rate> <seconds> <size>`
// sends `rate` datagrams of `size` bytes a second to 127.0.0.1:<port> for the time given, then
// prints how many went and how long that took.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "flood_tools.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: udp_flood <port> <rate> <seconds> <size>\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const auto rate = std::strtoull(argv[2], nullptr, 10);
  const double seconds = std::strtod(argv[3], nullptr);
  const auto size = static_cast<std::size_t>(std::strtoull(argv[4], nullptr, 10));
  const flood::FloodResult result = flood::Flood(port, rate, seconds, size);
  std::printf("%llu datagrams in %.3f s\n", static_cast<unsigned long long>(result.sent),
              result.seconds);
  return 0;
}
