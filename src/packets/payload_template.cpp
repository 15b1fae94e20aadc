#include "packets/payload_template.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace packets {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string LocalIsoTimeMs(std::int64_t wallNs) {
  const std::time_t seconds = static_cast<std::time_t>(
      wallNs >= 0 ? wallNs / 1'000'000'000 : (wallNs + 1) / 1'000'000'000 - 1);
  const auto millis =
      static_cast<int>((wallNs - static_cast<std::int64_t>(seconds) * 1'000'000'000) / 1'000'000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff;
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  char tail[48];
  std::snprintf(tail, sizeof tail, ".%03d%c%02ld:%02ld", millis, offset < 0 ? '-' : '+',
                minutes / 60, minutes % 60);
  return std::string(stamp) + tail;
}

void PayloadTemplate::Append(Kind kind, std::string_view bytes) {
  if (kind == Kind::kBytes && !parts_.empty() && parts_.back().kind == Kind::kBytes) {
    parts_.back().bytes.append(bytes);
    return;
  }
  parts_.push_back({kind, std::string(bytes)});
}

PayloadTemplate PayloadTemplate::FromText(std::string_view shown, bool macros) {
  PayloadTemplate made;
  made.Append(Kind::kBytes);  // an empty datagram is still one datagram
  std::size_t i = 0;
  while (i < shown.size()) {
    const char c = shown[i];
    if (c == '\\' && i + 1 < shown.size()) {
      const char next = shown[i + 1];
      const char* simple = next == 'r'    ? "\r"
                           : next == 'n'  ? "\n"
                           : next == 't'  ? "\t"
                           : next == '\\' ? "\\"
                                          : nullptr;
      if (simple != nullptr) {
        made.Append(Kind::kBytes, simple);
        i += 2;
        continue;
      }
      if (next == 'x' && i + 3 < shown.size() && HexDigit(shown[i + 2]) >= 0 &&
          HexDigit(shown[i + 3]) >= 0) {
        const char byte = static_cast<char>(HexDigit(shown[i + 2]) * 16 + HexDigit(shown[i + 3]));
        made.Append(Kind::kBytes, std::string_view(&byte, 1));
        i += 4;
        continue;
      }
    }
    if (macros && c == '{') {
      if (shown.substr(i, 2) == "{{") {
        made.Append(Kind::kBytes, "{");
        i += 2;
        continue;
      }
      if (shown.substr(i, 5) == "{seq}") {
        made.Append(Kind::kSeq);
        i += 5;
        continue;
      }
      if (shown.substr(i, 6) == "{time}") {
        made.Append(Kind::kTime);
        i += 6;
        continue;
      }
    }
    made.Append(Kind::kBytes, shown.substr(i, 1));
    ++i;
  }
  if (made.parts_.size() > 1 && made.parts_[0].kind == Kind::kBytes &&
      made.parts_[0].bytes.empty()) {
    made.parts_.erase(made.parts_.begin());
  }
  return made;
}

std::optional<PayloadTemplate> PayloadTemplate::FromHex(std::string_view shown,
                                                        std::string& fault) {
  std::string bytes;
  int high = -1;
  for (const char c : shown) {
    if (c == ' ' || c == '\t') continue;
    const int digit = HexDigit(c);
    if (digit < 0) {
      fault = std::string("not a hex digit: '") + c + "'";
      return std::nullopt;
    }
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) {
    fault = "an odd number of hex digits";
    return std::nullopt;
  }
  return Fixed(std::move(bytes));
}

PayloadTemplate PayloadTemplate::Fixed(std::string bytes) {
  PayloadTemplate made;
  made.parts_.push_back({Kind::kBytes, std::move(bytes)});
  return made;
}

std::string PayloadTemplate::Render(std::uint64_t seq, std::int64_t wallNs) const {
  std::string out;
  // Formatted once even where {time} stands twice.
  RenderInto(seq, HasTime() ? LocalIsoTimeMs(wallNs) : std::string(), out);
  return out;
}

void PayloadTemplate::RenderInto(std::uint64_t seq, std::string_view time, std::string& out) const {
  out.clear();
  for (const Part& part : parts_) {
    switch (part.kind) {
      case Kind::kBytes:
        out += part.bytes;
        break;
      case Kind::kSeq: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, seq).ptr;
        out.append(digits, end);
        break;
      }
      case Kind::kTime:
        out += time;
        break;
    }
  }
}

bool PayloadTemplate::HasTime() const {
  return std::any_of(parts_.begin(), parts_.end(),
                     [](const Part& part) { return part.kind == Kind::kTime; });
}

std::size_t PayloadTemplate::FirstSize() const { return Render(1, 0).size(); }

std::string EscapedText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\')
      out += "\\\\";
    else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace packets
