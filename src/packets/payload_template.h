#pragma once
// What a saved packet sends, made once from its Data and flags and then rendered per datagram.
// Text takes the escapes \r \n \t \\ and \xHH (any other backslash goes as typed); with Macros,
// {seq} is the datagram's number from 1 in this sending, {time} the local time as ISO 8601 with
// milliseconds and its offset, {{ a literal "{", and any other brace goes as typed. With Hex the
// Data is hex bytes, blanks between them allowed ("48 65 6c", "48656c").

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packets {

// "2027-01-02T10:30:05.123+01:00": the wall-clock time (nanoseconds since 1970 UTC) in local
// time with the offset from UTC in effect at that moment.
std::string LocalIsoTimeMs(std::int64_t wallNs);

class PayloadTemplate {
 public:
  // The shown text as it goes, escapes decoded, macros expanded where on.
  static PayloadTemplate FromText(std::string_view shown, bool macros);
  // The bytes of hex text; nothing, with the reason in fault, for a character that is not a
  // hex digit or blank, or an odd count of digits.
  static std::optional<PayloadTemplate> FromHex(std::string_view shown, std::string& fault);
  // The bytes as they are.
  static PayloadTemplate Fixed(std::string bytes);

  // True when every datagram is the same: Render's arguments then do not matter.
  bool IsFixed() const {
    return parts_.size() <= 1 && (parts_.empty() || parts_[0].kind == Kind::kBytes);
  }
  // The bytes of the datagram numbered seq (from 1), sent at wallNs.
  std::string Render(std::uint64_t seq, std::int64_t wallNs) const;
  // The same into out, whose room is kept from one datagram to the next, with time the text
  // {time} stands for (formatted by the caller once for all datagrams of its millisecond).
  void RenderInto(std::uint64_t seq, std::string_view time, std::string& out) const;
  // True when a datagram holds {time}.
  bool HasTime() const;
  // The size of a datagram when IsFixed; else of the first one, which the bitrate is paced by.
  std::size_t FirstSize() const;

 private:
  enum class Kind { kBytes, kSeq, kTime };
  struct Part {
    Kind kind;
    std::string bytes;
  };
  void Append(Kind kind, std::string_view bytes = {});

  std::vector<Part> parts_;
};

// The shown text of bytes, as the packets table and DATA lines hold it: the escapes above for
// CR, LF, TAB, backslash and every other byte below 0x20 or 0x7F, everything else as it is.
std::string EscapedText(std::string_view bytes);

}  // namespace packets
