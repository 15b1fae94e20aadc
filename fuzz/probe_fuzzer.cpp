// Any datagram as an echo of a link test probe, for linktest::ParseProbe: what it takes is
// exactly a probe this program builds (so an altered echo never counts as one), and what it
// builds from any header it takes back as that header.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "linktest/probe_format.h"

namespace {

// A header and a size from the first 22 bytes of the input, in the ranges a probe allows.
linktest::ProbeHeader HeaderOf(const uint8_t* data, size_t size, size_t& probeSize) {
  uint8_t bytes[22] = {};
  std::memcpy(bytes, data, std::min(size, sizeof bytes));
  linktest::ProbeHeader header;
  std::memcpy(&header.runId, bytes, 4);
  std::memcpy(&header.sequence, bytes + 4, 8);
  header.sequence %= linktest::kMaxSequence + 1;
  std::memcpy(&header.sendTimeNs, bytes + 12, 8);
  uint16_t extra = 0;
  std::memcpy(&extra, bytes + 20, 2);
  probeSize = linktest::kProbeHeaderSize +
              extra % (linktest::kMaxProbeSize - linktest::kProbeHeaderSize + 1);
  return header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz::Check;
  const std::string datagram = fuzz::Bytes(data, size);
  const auto parsed = linktest::ParseProbe(std::span<const char>(datagram.data(), datagram.size()));
  if (parsed) {
    Check(parsed->sequence <= linktest::kMaxSequence, "a sequence has at most ten digits");
    Check(linktest::BuildProbe(*parsed, datagram.size()) == datagram,
          "only a probe exactly as built is taken");
  }

  size_t probeSize = 0;
  const linktest::ProbeHeader header = HeaderOf(data, size, probeSize);
  const std::string built = linktest::BuildProbe(header, probeSize);
  Check(built.size() == probeSize, "a probe has the size asked for");
  const auto back = linktest::ParseProbe(std::span<const char>(built.data(), built.size()));
  Check(back && *back == header, "a probe built reads back as its header");
  return 0;
}
