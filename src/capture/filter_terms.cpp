/*
 * Turns the text of a filter into RowCriteria. Split first cuts the whole text into terms, then
 * one Reader takes them in order, gathering what each asks for in the criteria it holds, and
 * ParseFilterTerms moves those out at the end. Reading stops at the first term refused: its reason
 * goes into the result and the criteria there stay at their defaults, so a partly read filter is
 * not handed back.
 */
#include "capture/filter_terms.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace capture {
namespace {

struct Term {
  std::string text;
  // Kept because a quoted term skips the keyword and hex readings: "in" within quotes is text to
  // look for, not a direction.
  bool quoted = false;
};

bool Blank(char c) { return c == ' ' || c == '\t'; }

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Changes ASCII letters only and keeps the length, so an offset found in the lowered copy fits the
// original term too.
std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The terms, or the reason they cannot be split.
std::optional<std::vector<Term>> Split(std::string_view text, std::string& problem) {
  std::vector<Term> terms;
  std::size_t i = 0;
  while (i < text.size()) {
    if (Blank(text[i])) {
      ++i;
      continue;
    }
    Term term;
    if (text[i] == '"') {
      term.quoted = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == '"') {
          // A doubled quote stands for one quote character: "a""b" gives the single term a"b.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            term.text += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        term.text += text[i++];
      }
      if (!closed) {
        problem = "a quote is not closed";
        return std::nullopt;
      }
    } else {
      while (i < text.size() && !Blank(text[i])) term.text += text[i++];
    }
    // No blank is needed after a closing quote: "a"b becomes two terms, a quoted and b bare.
    // Inside a bare word a quote is an ordinary character, so peer:"x y" is split at the blank.
    terms.push_back(std::move(term));
  }
  return terms;
}

std::optional<std::uint32_t> Length(std::string_view text) {
  std::uint32_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both checks are needed: the error catches a sign or a value over 4294967295, the end pointer a
  // tail as in 12a.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A word that looks like a keyword with its operator: letters, then ':', '<', '>' or '='.
bool LooksLikeTerm(std::string_view word) {
  const std::size_t mark = word.find_first_of(":<>=");
  if (mark == std::string_view::npos || mark == 0) return false;
  return std::all_of(word.begin(), word.begin() + static_cast<long>(mark), Letter);
}

class Reader {
 public:
  explicit Reader(BareWords bareWords) : bareWords_(bareWords) {}

  // False, with the problem, for a term that cannot be read.
  bool Take(const Term& term) {
    if (term.quoted) return AddText(term.text);
    const std::string lowered = Lowered(term.text);
    if (lowered == "in") return Direct(Direction::kIn, term.text);
    if (lowered == "out") return Direct(Direction::kOut, term.text);
    if (lowered.starts_with("len") && lowered.size() > 3 &&
        (lowered[3] == '>' || lowered[3] == '<' || lowered[3] == '=')) {
      return TakeLength(term.text);
    }
    if (lowered.starts_with("status:")) return TakeStatus(term.text, lowered.substr(7));
    if (lowered.starts_with("peer:")) return TakePeer(term.text.substr(5));
    if (lowered.starts_with("hex:")) return AddHex(term.text, term.text.substr(4));
    // Must come after the known keywords: what is left, such as a mistyped keyword or len:5, is
    // reported instead of searched for. Quoting the term makes it plain text.
    if (LooksLikeTerm(term.text)) return Refuse("unknown term " + Quoted(term.text));
    if (bareWords_ == BareWords::kHex) return AddHex(term.text, term.text);
    return AddText(term.text);
  }

  RowCriteria& Criteria() { return criteria_; }
  const std::string& Problem() const { return problem_; }

 private:
  bool Refuse(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  bool AddText(const std::string& text) {
    AddBytes(text, LetterCase::kIgnore);
    return true;
  }

  bool AddHex(const std::string& term, const std::string& digits) {
    const std::optional<std::string> bytes = ParseHexBytes(digits);
    if (!bytes || bytes->empty()) return Refuse("hex digits in pairs: " + Quoted(term));
    AddBytes(*bytes, LetterCase::kMatch);
    return true;
  }

  void AddBytes(std::string bytes, LetterCase letterCase) {
    // A flag and not a test for empty bytes, because the quoted term "" is a first pattern without
    // bytes, which the next one must not overwrite.
    if (!hasBytes_) {
      criteria_.bytes = std::move(bytes);
      criteria_.letterCase = letterCase;
      hasBytes_ = true;
    } else {
      criteria_.moreBytes.push_back({std::move(bytes), letterCase});
    }
  }

  bool Direct(Direction direction, const std::string& term) {
    if (criteria_.direction && *criteria_.direction != direction) {
      return Refuse("'in' and 'out' together match nothing: " + Quoted(term));
    }
    criteria_.direction = direction;
    return true;
  }

  bool TakeLength(const std::string& term) {
    const char op = term[3];
    const std::optional<std::uint32_t> n = Length(std::string_view(term).substr(4));
    if (!n) return Refuse("a length is a whole number: " + Quoted(term));
    std::uint32_t shortest = 0;
    std::uint32_t longest = UINT32_MAX;
    if (op == '=') {
      shortest = longest = *n;
    } else if (op == '>') {
      // One more than this would wrap to 0, a lower bound that shuts nothing out.
      if (*n == UINT32_MAX) return Refuse("no length is over " + std::to_string(*n));
      shortest = *n + 1;
    } else {
      if (*n == 0) return Refuse("no length is under 0");
      longest = *n - 1;
    }
    // The bounds are inclusive and can only tighten: len>100 len<200 gives 101 to 199, and a
    // further len>50 changes nothing.
    criteria_.shortest = std::max(criteria_.shortest, shortest);
    criteria_.longest = std::min(criteria_.longest, longest);
    return true;
  }

  bool TakeStatus(const std::string& term, const std::string& value) {
    RowStatus status;
    if (value == "ok") {
      status = RowStatus::kOk;
    } else if (value == "dropped") {
      status = RowStatus::kTooLong;
    } else if (value == "failed") {
      status = RowStatus::kFailed;
    } else {
      return Refuse("status is ok, dropped or failed: " + Quoted(term));
    }
    // Each status is one bit (ok 1, dropped 2, failed 4), so status:ok followed by status:failed
    // leaves 1 & 4 = 0, no status at all.
    criteria_.statuses &= static_cast<std::uint8_t>(1u << static_cast<unsigned>(status));
    return true;
  }

  bool TakePeer(const std::string& text) {
    PeerPatternParse parsed = ParsePeerPattern(text);
    if (!parsed.pattern) return Refuse("peer: " + parsed.problem);
    criteria_.peers.push_back(*parsed.pattern);
    return true;
  }

  BareWords bareWords_;
  RowCriteria criteria_;
  bool hasBytes_ = false;
  std::string problem_;
};

}  // namespace

FilterParse ParseFilterTerms(std::string_view text, BareWords bareWords) {
  FilterParse parse;
  std::optional<std::vector<Term>> terms = Split(text, parse.problem);
  if (!terms) {
    // Text with an unclosed quote does hold something, so it must not pass for a blank filter.
    parse.empty = false;
    return parse;
  }
  parse.empty = terms->empty();
  Reader reader(bareWords);
  for (const Term& term : *terms) {
    if (!reader.Take(term)) {
      parse.problem = reader.Problem();
      return parse;
    }
  }
  parse.criteria = std::move(reader.Criteria());
  return parse;
}

}  // namespace capture
