#include "packetsui/replay_choice.h"

#include <charconv>
#include <cstdint>

#include "packets/packet_to.h"
#include "packets/rate_text.h"

namespace packetsui {
namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Digits only, in full, up to most; nothing for anything else.
std::optional<std::uint64_t> WholeNumber(std::string_view text, std::uint64_t most) {
  text = Trimmed(text);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return {};
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value > most) return {};
  return value;
}

std::optional<std::uint16_t> PortFilter(std::string_view text) {
  const std::optional<std::uint64_t> port = WholeNumber(text, 65535);
  if (!port || *port == 0) return {};
  return static_cast<std::uint16_t>(*port);
}

}  // namespace

std::optional<ReplayChoice> ReadReplayBoxes(const ReplayBoxes& boxes, std::string& fault) {
  ReplayChoice choice;
  choice.options.path = std::string(Trimmed(boxes.file));
  if (choice.options.path.empty()) {
    fault = "Give a capture file (Browse\x85).";
    return std::nullopt;
  }
  // A path is taken as typed: a file name may begin or end with blanks.
  choice.options.path = boxes.file;
  if (!Trimmed(boxes.speed).empty() && !Trimmed(boxes.rate).empty()) {
    fault = "A speed or a rate, not both.";
    return std::nullopt;
  }
  if (!Trimmed(boxes.speed).empty()) {
    const std::optional<double> speed = packets::ParseRate(boxes.speed);
    if (!speed) {
      fault = "Speed: not a number above 0 (2 is twice as fast).";
      return std::nullopt;
    }
    choice.options.speed = *speed;
  }
  if (!Trimmed(boxes.rate).empty()) {
    choice.options.rate = packets::ParseRate(boxes.rate);
    if (!choice.options.rate) {
      fault = "Rate: not a number of datagrams per second above 0.";
      return std::nullopt;
    }
  }
  const auto port = [&fault](const std::string& text, const char* name,
                             std::optional<std::uint16_t>& into) {
    if (Trimmed(text).empty()) return true;
    into = PortFilter(text);
    if (!into) fault = std::string(name) + ": not a port (1 to 65535).";
    return into.has_value();
  };
  if (!port(boxes.sourcePort, "Source port", choice.options.sourcePort) ||
      !port(boxes.destinationPort, "Destination port", choice.options.destinationPort)) {
    return std::nullopt;
  }
  if (!Trimmed(boxes.loops).empty()) {
    const std::optional<std::uint64_t> loops =
        WholeNumber(boxes.loops, static_cast<std::uint64_t>(INT64_MAX));
    if (!loops) {
      fault = "Loop: not a number of times (0 = until stopped).";
      return std::nullopt;
    }
    choice.options.loops = *loops;
  }
  if (!Trimmed(boxes.to).empty()) {
    choice.to = packets::ParseTo(Trimmed(boxes.to), fault);
    if (!choice.to) return std::nullopt;
  }
  return choice;
}

}  // namespace packetsui
