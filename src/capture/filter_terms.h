#pragma once
// The filter language of the log's filter box: terms parted by blanks, every one of which must
// hold for a row to be shown. Keywords in any case:
//   len>N  len<N  len=N        the datagram's real length
//   in  out                    its direction
//   status:ok  status:dropped  status:failed
//   peer:X                     a port, an address or a prefix (see PeerPattern)
//   hex:0a0b                   the bytes, in hex digits
//   "quoted text"  word        text, letters in either case (a quote inside: "")
// A word with ':', '<', '>' or '=' after letters alone ("lenn>5") is taken for a term that is
// misspelt, and refused: quote it to find it as text.

#include <optional>
#include <string>
#include <string_view>

#include "capture/row_filter.h"

namespace capture {

enum class BareWords : std::uint8_t {
  kText,  // a bare word finds text
  kHex,   // a bare word is hex digits (the find box with Hex ticked)
};

struct FilterParse {
  // No terms at all: every row.
  bool empty = true;
  // The criteria; nothing when the text cannot be read, with the reason ("unknown term
  // 'lenn>5'").
  std::optional<RowCriteria> criteria;
  std::string problem;
};

FilterParse ParseFilterTerms(std::string_view text, BareWords bareWords = BareWords::kText);

}  // namespace capture
