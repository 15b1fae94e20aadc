// The link test's JSON save: results of any figures (counts of any value, rates and round trips
// of any double, NaN and infinities included, ASCII labels with control bytes, a plot series) as
// ResultsJson writes them and the Save button saves them through the one atomic replace. What is
// saved is the text, byte for byte, and the text is one JSON value by the standard grammar: no NaN
// or infinity, every string escaped and UTF-8.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "linktest/results_format.h"
#include "platform/files/replacement_file.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::uint64_t Take(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | (at_ < size_ ? data_[at_++] : 0);
    return value;
  }
  // A figure (a percentage, a mean round trip in nanoseconds): any double at all, NaN,
  // infinities and the largest included, though the engine makes only finite ones.
  double Double() {
    const std::uint64_t bits = Take(8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // A label as the engine makes them (an address, a time): ASCII, control bytes included.
  std::string Text() {
    const std::size_t count = std::min<std::size_t>(Take(1) % 40, size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    for (char& c : text) c = static_cast<char>(c & 0x7F);
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A checker of the JSON grammar (RFC 8259), strings as UTF-8.
class Json {
 public:
  explicit Json(const std::string& text) : text_(text) {}
  bool Whole() {
    Blank();
    if (!Value()) return false;
    Blank();
    return at_ == text_.size();
  }

 private:
  bool Value() {
    if (++depth_ > 64) return false;
    bool ok = false;
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case '{':
        ok = Object();
        break;
      case '[':
        ok = Array();
        break;
      case '"':
        ok = String();
        break;
      case 't':
        ok = Word("true");
        break;
      case 'f':
        ok = Word("false");
        break;
      case 'n':
        ok = Word("null");
        break;
      default:
        ok = Number();
        break;
    }
    --depth_;
    return ok;
  }
  bool Object() {
    ++at_;
    Blank();
    if (Peek('}')) return ++at_, true;
    for (;;) {
      Blank();
      if (!Peek('"') || !String()) return false;
      Blank();
      if (!Peek(':')) return false;
      ++at_;
      Blank();
      if (!Value()) return false;
      Blank();
      if (Peek('}')) return ++at_, true;
      if (!Peek(',')) return false;
      ++at_;
    }
  }
  bool Array() {
    ++at_;
    Blank();
    if (Peek(']')) return ++at_, true;
    for (;;) {
      Blank();
      if (!Value()) return false;
      Blank();
      if (Peek(']')) return ++at_, true;
      if (!Peek(',')) return false;
      ++at_;
    }
  }
  bool String() {
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') return ++at_, true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++at_ >= text_.size()) return false;
        const char e = text_[at_];
        if (e == 'u') {
          for (int i = 0; i < 4; ++i) {
            if (++at_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[at_])))
              return false;
          }
        } else if (std::strchr("\"\\/bfnrt", e) == nullptr) {
          return false;
        }
        ++at_;
        continue;
      }
      if (c < 0x80) {
        ++at_;
        continue;
      }
      const int more = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
      if (more < 0) return false;
      for (int i = 0; i < more; ++i) {
        if (++at_ >= text_.size() || (static_cast<unsigned char>(text_[at_]) & 0xC0) != 0x80)
          return false;
      }
      ++at_;
    }
    return false;
  }
  bool Number() {
    const std::size_t start = at_;
    if (Peek('-')) ++at_;
    if (Peek('0')) {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    if (Peek('.')) {
      ++at_;
      if (!Digits()) return false;
    }
    if (Peek('e') || Peek('E')) {
      ++at_;
      if (Peek('+') || Peek('-')) ++at_;
      if (!Digits()) return false;
    }
    return at_ > start;
  }
  bool Digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }
  bool Word(const char* word) {
    const std::size_t length = std::strlen(word);
    if (text_.compare(at_, length, word) != 0) return false;
    at_ += length;
    return true;
  }
  bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  void Blank() {
    while (at_ < text_.size() && std::strchr(" \t\r\n", text_[at_]) != nullptr) ++at_;
  }

  const std::string& text_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  linktest::LinkResults results;
  results.state = static_cast<linktest::RunState>(in.Take(1) % 4);
  results.runId = static_cast<std::uint32_t>(in.Take(4));
  results.labels.peer = in.Text();
  results.labels.local = in.Text();
  results.labels.started = in.Text();
  results.elapsedNs = static_cast<linktest::Nanos>(in.Take(8));
  results.sendingNs = static_cast<linktest::Nanos>(in.Take(8));
  results.sent = in.Take(8);
  results.received = in.Take(8);
  results.lost = in.Take(8);
  results.late = in.Take(8);
  results.duplicates = in.Take(8);
  results.reordered = in.Take(8);
  results.inFlight = in.Take(8);
  results.lossPercent = in.Double();
  results.ignored = in.Take(4);
  results.sendFailures = in.Take(4);
  if ((in.Take(1) & 1) != 0) results.lostForward = in.Take(8);
  std::vector<linktest::SeriesPoint> series(in.Take(1) % 8);
  for (auto& point : series) {
    point.start = static_cast<linktest::Nanos>(in.Take(8));
    point.length = static_cast<linktest::Nanos>(in.Take(8));
    point.sent = in.Take(4);
    point.received = in.Take(4);
    point.lost = in.Take(4);
    point.rttMinNs = static_cast<linktest::Nanos>(in.Take(8));
    point.rttMeanNs = in.Double();
    point.rttMaxNs = static_cast<linktest::Nanos>(in.Take(8));
  }
  const std::string json = linktest::ResultsJson(results, series) + '\n';
  fuzz::Check(Json(json).Whole(), "the results are one JSON value");
  const std::string path = fuzz::ScratchPath("results.json");
  fuzz::Check(files::ReplaceFile(path, json).Ok(), "the results are saved");
  fuzz::Check(fuzz::ReadWholeFile(path) == json, "what is saved is the text, byte for byte");
  return 0;
}
