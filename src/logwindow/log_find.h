#pragma once
// What the log window's find boxes ask for, as the criteria of a filter: the bytes (typed as
// text, or as hex digits), the peer, the directions.

#include <optional>
#include <string>
#include <string_view>

#include "capture/row_filter.h"
#include "udp/net_address.h"

namespace logwindow {

struct FindInput {
  // text, or hex digits when hex is set; with terms, the filter language's terms (see
  // capture/filter_terms.h), whose bare words are text or hex digits as hex says
  std::string bytes;
  bool hex = false;
  std::string peer;  // "a.b.c.d", "a.b.c.d:port", "::1", "[::1]:port"; empty: any peer
  bool in = true;
  bool out = true;
  // The find box holds terms of the filter language (the log window's box); otherwise one
  // text or hex string.
  bool terms = false;
};

struct FindChoice {
  // Nothing asked: every row. Otherwise the criteria, or none at all when the input cannot
  // match anything, with the reason for the operator.
  bool filtering = false;
  std::optional<capture::RowCriteria> criteria;
  std::string problem;  // "" unless the input cannot be read
};

FindChoice ChooseRows(const FindInput& input);

// A peer as the find box takes it: an address, with or without its port (0: any port). The
// Peer box also takes a port alone and a prefix (capture::ParsePeerPattern).
std::optional<udp::NetAddress> ParsePeer(std::string_view text);

}  // namespace logwindow
