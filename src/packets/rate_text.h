#pragma once
// The rates an operator types: datagrams per second ("1000", "0.5"), and bits per second of UDP
// payload with the decimal multipliers k, M and G and fractions ("2.5M" is 2,500,000).

#include <optional>
#include <string_view>

namespace packets {

// A number above 0, in full: digits with at most one "." (blanks around allowed). Nothing else.
std::optional<double> ParseRate(std::string_view text);

// ParseRate's number, optionally followed by k (10^3), M (10^6) or G (10^9); "K" and "m" are
// taken for k and M too, since no one means milli-bits. Nothing for anything else.
std::optional<double> ParseBitRate(std::string_view text);

// Datagrams per second that carry bitsPerSecond in payloads of payloadBytes; nothing for an
// empty payload, which carries no bits at any rate.
std::optional<double> RateOfBitRate(double bitsPerSecond, std::size_t payloadBytes);

}  // namespace packets
