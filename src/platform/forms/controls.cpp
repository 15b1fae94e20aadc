#include "platform/forms/controls.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms/key_codes.h"
#include "platform/forms/set_if_different.h"

namespace forms {

void Label::SetCaption(const std::string& v) {
  if (SetIfDifferent(caption_, v)) Changed(Property::Caption);
}

void Label::SetUseMnemonic(bool v) {
  if (SetIfDifferent(useMnemonic_, v)) Changed(Property::Caption);
}

void Label::SetAlignment(Alignment v) {
  if (SetIfDifferent(alignment_, v)) Changed(Property::Alignment);
}

void Label::SetTransparent(bool v) {
  if (SetIfDifferent(transparent_, v)) Changed(Property::Transparent);
}

// --- TextBox ---------------------------------------------------------------------------------

void TextBox::SetText(const std::string& v) {
  if (!SetIfDifferent(text_, v)) return;
  selStart_ = static_cast<int>(text_.size());
  selLength_ = 0;
  Changed(Property::Text);
  if (Change) Change(Index());
}

void TextBox::SetMaxLength(int v) {
  if (v < 0) v = 0;
  if (SetIfDifferent(maxLength_, v)) Changed(Property::MaxLength);
}

void TextBox::SetLocked(bool v) {
  if (SetIfDifferent(locked_, v)) Changed(Property::Locked);
}

void TextBox::SetSelStart(int v) {
  v = std::clamp(v, 0, static_cast<int>(text_.size()));
  const int length = std::min(selLength_, static_cast<int>(text_.size()) - v);
  if (v == selStart_ && length == selLength_) return;
  selStart_ = v;
  selLength_ = length;
  Changed(Property::Selection);
}

void TextBox::SetSelLength(int v) {
  v = std::clamp(v, 0, static_cast<int>(text_.size()) - selStart_);
  if (SetIfDifferent(selLength_, v)) Changed(Property::Selection);
}

void TextBox::ReplaceSelection(const std::string& with) {
  std::string next = text_;
  next.replace(static_cast<size_t>(selStart_), static_cast<size_t>(selLength_), with);
  const int caret = selStart_ + static_cast<int>(with.size());
  SetTextFromView(next, caret, 0);
}

void TextBox::TypeCharacter(int keyAscii) {
  if (keyAscii == 0 || !AcceptsInput() || locked_) return;
  if (keyAscii == kKeyBackspace) {
    if (selLength_ > 0) {
      ReplaceSelection("");
    } else if (selStart_ > 0) {
      selStart_ -= 1;
      selLength_ = 1;
      ReplaceSelection("");
    }
    return;
  }
  std::string insert;
  if (keyAscii == kKeyEnter) {
    if (!multiLine_) return;
    insert = "\r\n";
  } else if (keyAscii < 32 && keyAscii != kKeyTab) {
    return;  // control codes such as copy, paste and cut are not characters of the text
  } else {
    insert = std::string(1, static_cast<char>(keyAscii));
  }
  const int kept = static_cast<int>(text_.size()) - selLength_;
  if (maxLength_ > 0 && kept + static_cast<int>(insert.size()) > maxLength_) return;
  ReplaceSelection(insert);
}

void TextBox::SetTextFromView(const std::string& text, int selStart, int selLength) {
  // A locked box keeps its text whatever reaches it from the operator; the selection still moves.
  const bool textChanged = !locked_ && text != text_;
  if (textChanged) text_ = text;
  const int size = static_cast<int>(text_.size());
  selStart = std::clamp(selStart, 0, size);
  selLength = std::clamp(selLength, 0, size - selStart);
  const bool selectionChanged = selStart != selStart_ || selLength != selLength_;
  selStart_ = selStart;
  selLength_ = selLength;
  if (textChanged) Changed(Property::Text);
  if (selectionChanged) Changed(Property::Selection);
  if (textChanged && Change) Change(Index());
}

// --- CheckBox, CommandButton -------------------------------------------------------------------

void CheckBox::SetCaption(const std::string& v) {
  if (SetIfDifferent(caption_, v)) Changed(Property::Caption);
}

void CheckBox::SetValue(CheckValue v) {
  if (!SetIfDifferent(value_, v)) return;
  Changed(Property::Value);
  RaiseClick();
}

void CheckBox::Toggle() {
  if (!AcceptsInput()) return;
  SetValue(value_ == CheckValue::Checked ? CheckValue::Unchecked : CheckValue::Checked);
}

void CommandButton::SetCaption(const std::string& v) {
  if (SetIfDifferent(caption_, v)) Changed(Property::Caption);
}

// --- ScrollBar ---------------------------------------------------------------------------------

void ScrollBar::SetMin(int v) {
  if (!SetIfDifferent(min_, v)) return;
  Changed(Property::Range);
  KeepValueInRange();
}

void ScrollBar::SetMax(int v) {
  if (!SetIfDifferent(max_, v)) return;
  Changed(Property::Range);
  KeepValueInRange();
}

void ScrollBar::SetSmallChange(int v) {
  if (SetIfDifferent(smallChange_, v)) Changed(Property::Range);
}

void ScrollBar::SetLargeChange(int v) {
  if (SetIfDifferent(largeChange_, v)) Changed(Property::Range);
}

void ScrollBar::KeepValueInRange() {
  const int low = std::min(min_, max_);
  const int high = std::max(min_, max_);
  SetValue(std::clamp(value_, low, high));
}

void ScrollBar::SetValue(int v) {
  const int low = std::min(min_, max_);
  const int high = std::max(min_, max_);
  v = std::clamp(v, low, high);
  if (!SetIfDifferent(value_, v)) return;
  Changed(Property::Value);
  if (Change) Change(Index());
}

// --- ListBox -----------------------------------------------------------------------------------

namespace {

// The list box's sort order: case-blind, by byte value otherwise. The capitals are the C
// library's, looked up once per use of the order rather than once per character compared.
class SortOrder {
 public:
  SortOrder() {
    for (int c = 0; c < 256; ++c) {
      capital_[c] = std::toupper(c);
      capitalsAreBytes_ = capitalsAreBytes_ && capital_[c] >= 0 && capital_[c] < 256;
    }
  }
  int Capital(char c) const { return capital_[static_cast<unsigned char>(c)]; }
  // Whether every capital is a byte again, as in every single-byte locale: then a text's
  // capitals compare as its sort key's bytes do.
  bool CapitalsAreBytes() const { return capitalsAreBytes_; }
  bool operator()(const std::string& a, const std::string& b) const {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
      const int x = capital_[static_cast<unsigned char>(a[i])];
      const int y = capital_[static_cast<unsigned char>(b[i])];
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }

 private:
  std::array<int, 256> capital_;
  bool capitalsAreBytes_ = true;
};

// A text's place in the sort order, worked out once rather than at every comparison of a sort:
// its first 16 capitals as two numbers that compare as those bytes do (a shorter text padded
// with 0), and its position among the texts given. Keys that differ order their texts as
// SortOrder does; equal keys leave it to the whole texts, and texts that sort equal keep the
// order they were given in.
struct SortKey {
  std::uint64_t high;
  std::uint64_t low;
  std::uint32_t position;
};

SortKey KeyOf(const SortOrder& order, const std::string& text, std::uint32_t position) {
  std::uint64_t words[2] = {0, 0};
  const std::size_t prefix = std::min<std::size_t>(text.size(), 16);
  for (std::size_t i = 0; i < prefix; ++i) {
    words[i / 8] |= static_cast<std::uint64_t>(order.Capital(text[i])) << (56 - 8 * (i % 8));
  }
  return {words[0], words[1], position};
}

// The positions of the texts in SortOrder, texts that sort equal in the order given: what a
// stable sort of the positions by their texts gives, with each text's key made once.
std::vector<std::uint32_t> SortedPositions(const SortOrder& order,
                                           const std::vector<ListBox::Item>& items) {
  std::vector<std::uint32_t> from(items.size());
  if (!order.CapitalsAreBytes()) {
    for (std::uint32_t k = 0; k < from.size(); ++k) from[k] = k;
    std::stable_sort(from.begin(), from.end(), [&](std::uint32_t a, std::uint32_t b) {
      return order(items[a].text, items[b].text);
    });
    return from;
  }
  std::vector<SortKey> keys(items.size());
  for (std::uint32_t k = 0; k < keys.size(); ++k) {
    // The texts lie apart from one another: the one a few rows on is fetched meanwhile.
    if (k + 8 < keys.size()) __builtin_prefetch(items[k + 8].text.data());
    keys[k] = KeyOf(order, items[k].text, k);
  }
  // By the first 8 capitals, in four stable passes of 16 bits each (a radix sort: no comparison
  // of texts, each key moved four times), which leaves keys of equal first capitals in the
  // order given; each run of those is then sorted on what follows.
  {
    std::vector<SortKey> spare(keys.size());
    std::vector<std::uint32_t> counts(std::size_t{1} << 16);
    for (int shift = 0; shift < 64; shift += 16) {
      std::fill(counts.begin(), counts.end(), 0);
      for (const SortKey& key : keys) ++counts[(key.high >> shift) & 0xFFFF];
      std::uint32_t next = 0;
      for (std::uint32_t& count : counts) next += std::exchange(count, next);
      for (const SortKey& key : keys) spare[counts[(key.high >> shift) & 0xFFFF]++] = key;
      keys.swap(spare);
    }
  }
  const auto before = [&](const SortKey& a, const SortKey& b) {
    if (a.low != b.low) return a.low < b.low;
    const std::string& x = items[a.position].text;
    const std::string& y = items[b.position].text;
    if (x.size() > 16 || y.size() > 16 || x.size() != y.size()) {
      if (order(x, y)) return true;
      if (order(y, x)) return false;
    }
    return a.position < b.position;
  };
  for (auto run = keys.begin(); run != keys.end();) {
    auto end = run + 1;
    while (end != keys.end() && end->high == run->high) ++end;
    if (end - run > 1) std::sort(run, end, before);
    run = end;
  }
  for (std::uint32_t k = 0; k < from.size(); ++k) from[k] = keys[k].position;
  return from;
}

// Afterwards rows[k] is the row that was at from[k]. The rows move once each into a new array in
// their new order: the reads, far apart in a long list, do not wait on one another as they
// would following the permutation's cycles in place. Only the rows' handles are copied on the
// way (their texts move with them), and from is used up.
void Permute(std::vector<ListBox::Item>& rows, std::vector<std::uint32_t>& from) {
  std::vector<ListBox::Item> moved;
  moved.reserve(rows.size());
  for (std::size_t k = 0; k < from.size(); ++k) {
    if (k + 8 < from.size()) __builtin_prefetch(&rows[from[k + 8]]);
    moved.push_back(std::move(rows[from[k]]));
  }
  from = {};
  rows = std::move(moved);
}

}  // namespace

int ListBox::AddItem(const std::string& text) {
  const int position = InsertRow(text, 0);
  Changed(Property::Items);
  return position;
}

void ListBox::AddItems(std::vector<Item> items) {
  if (items.empty()) return;
  if (!sorted_) {
    for (Item& item : items) InsertRow(std::move(item.text), item.data);
    Changed(Property::Items);
    return;
  }
  // Added one by one, each row would go after every row that sorts equal to it. A stable sort of
  // the new rows and a stable merge behind the old ones gives the same places without moving the
  // list once per row, which for a long list is the difference between milliseconds and seconds.
  // The sort orders positions by keys made once per row, rather than rows by their texts, and
  // the rows then move into place: a list of millions of rows needs no second copy of its texts
  // on the way.
  const SortOrder sortsBefore;
  const std::string lastGiven = items.back().text;
  int selectionShift = 0;
  if (listIndex_ >= 0) {
    for (const Item& item : items) {
      if (sortsBefore(item.text, rows_[listIndex_].text)) ++selectionShift;
    }
  }
  std::vector<std::uint32_t> from = SortedPositions(sortsBefore, items);
  Permute(items, from);
  from = {};
  const auto byText = [&](const Item& a, const Item& b) { return sortsBefore(a.text, b.text); };
  if (rows_.empty()) {
    rows_ = std::move(items);
  } else {
    const std::size_t oldCount = rows_.size();
    rows_.reserve(oldCount + items.size());
    std::move(items.begin(), items.end(), std::back_inserter(rows_));
    items = {};
    std::inplace_merge(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(oldCount),
                       rows_.end(), byText);
  }
  if (listIndex_ >= 0) listIndex_ += selectionShift;
  // The last row given is the last of the rows that sort equal to it.
  const auto afterLast = std::upper_bound(
      rows_.begin(), rows_.end(), lastGiven,
      [&](const std::string& text, const Item& row) { return sortsBefore(text, row.text); });
  newIndex_ = static_cast<int>(afterLast - rows_.begin()) - 1;
  Changed(Property::Items);
}

int ListBox::InsertRow(std::string text, std::int32_t data) {
  auto where = rows_.end();
  if (sorted_) {
    const SortOrder sortsBefore;
    where = std::upper_bound(
        rows_.begin(), rows_.end(), text,
        [&](const std::string& t, const Item& row) { return sortsBefore(t, row.text); });
  }
  const int position = static_cast<int>(where - rows_.begin());
  rows_.insert(where, Item{std::move(text), data});
  newIndex_ = position;
  if (listIndex_ >= position) ++listIndex_;
  return position;
}

void ListBox::RemoveItem(int position) {
  if (position < 0 || position >= ListCount()) return;
  rows_.erase(rows_.begin() + position);
  if (listIndex_ == position) {
    listIndex_ = -1;
  } else if (listIndex_ > position) {
    --listIndex_;
  }
  Changed(Property::Items);
}

void ListBox::Clear() {
  if (rows_.empty() && listIndex_ == -1) return;
  rows_.clear();
  listIndex_ = -1;
  newIndex_ = -1;
  Changed(Property::Items);
}

std::vector<ListBox::Item> ListBox::TakeItems() {
  const bool changes = !rows_.empty() || listIndex_ != -1;
  std::vector<Item> taken = std::move(rows_);
  rows_.clear();
  listIndex_ = -1;
  newIndex_ = -1;
  if (changes) Changed(Property::Items);
  return taken;
}

void ListBox::SetList(int position, const std::string& text) {
  if (position < 0 || position >= ListCount() || rows_[position].text == text) return;
  rows_[position].text = text;
  Changed(Property::Items);
}

void ListBox::SetItemData(int position, std::int32_t data) {
  if (position < 0 || position >= ListCount()) return;
  rows_[position].data = data;
}

void ListBox::SetListIndex(int position) {
  if (position < -1 || position >= ListCount()) position = -1;
  if (SetIfDifferent(listIndex_, position)) Changed(Property::ListIndex);
}

}  // namespace forms
