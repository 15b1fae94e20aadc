// Any text given on pellow-cli's command line as a port, a count, a decimal, hex bytes or a
// duration; byte 0 chooses which (the rest is the text). A value is taken with its reason empty,
// in its range, and reads back from the plain form of itself; a refusal always says why.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/argument_values.h"
#include "cli/duration.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;

template <class T>
bool Refused(const cli::Checked<T>& checked) {
  if (checked) {
    Check(checked.Text().empty(), "a value taken has no reason");
    return false;
  }
  Check(!checked.Text().empty(), "a refusal says why");
  return true;
}

std::string HexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text = fuzz::Bytes(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      const auto port = cli::ParsePort(text, "port");
      if (Refused(port)) break;
      Check(*port >= 1, "a port is 1 to 65535");
      Check(*cli::ParsePort(std::to_string(*port), "port") == *port, "a port reads back");
      break;
    }
    case 1: {
      const auto count = cli::ParseCount(text, "count");
      if (Refused(count)) break;
      Check(*count >= 1, "a count is 1 or more");
      Check(*cli::ParseCount(std::to_string(*count), "count") == *count, "a count reads back");
      break;
    }
    case 2: {
      const auto decimal = cli::ParseDecimal(text, "rate");
      if (Refused(decimal)) break;
      Check(std::isfinite(*decimal) && *decimal >= 0, "a decimal is finite, 0 or more");
      break;
    }
    case 3: {
      const auto bytes = cli::ParseHex(text, "payload");
      if (Refused(bytes)) break;
      Check(bytes->size() * 2 <= text.size(), "two digits make each byte");
      const auto again = cli::ParseHex(HexOf(*bytes), "payload");
      Check(again && *again == *bytes, "hex bytes read back");
      break;
    }
    default: {
      const auto duration = cli::ParseDuration(text, "--interval");
      if (Refused(duration)) break;
      Check(duration->count() >= 0 && *duration <= cli::kLongestDuration,
            "a duration lies between 0 and the longest taken");
      const auto again = cli::ParseDuration(std::to_string(duration->count()) + "ns", "--interval");
      Check(again && *again == *duration, "a duration reads back in nanoseconds");
      break;
    }
  }
  return 0;
}
