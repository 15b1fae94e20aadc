#include "sets/set_table.h"

#include <utility>

#include "sets/set_label.h"
#include "settings/upper_case.h"

namespace sets {

SetTable::SetTable() { Reset(); }

void SetTable::Reset() {
  rows_.assign(static_cast<size_t>(kInitialUpperIndex) + 1, SetEntry{});
  setCount_ = 0;
  freeRows_.clear();
}

void SetTable::Relabel(int32_t index, std::string label) {
  std::string& stored = Row(index).Label;
  if (index < setCount_) {
    if (label.empty()) {
      freeRows_.insert(index);
    } else if (stored.empty()) {
      freeRows_.erase(index);
    }
  }
  stored = std::move(label);
}

void SetTable::SetLabel(int32_t index, std::string label) { Relabel(index, std::move(label)); }

void SetTable::Store(int32_t index, SetEntry entry) {
  Relabel(index, std::move(entry.Label));
  Row(index).Data = entry.Data;
}

int32_t SetTable::AppendRow(std::string label) {
  const int32_t index = setCount_;
  rows_[static_cast<size_t>(index)] = SetEntry{std::string(), 0};
  ++setCount_;  // in use from now on, so that an empty label makes it a free row
  Relabel(index, std::move(label));
  // Doubling the upper index keeps a row beyond the last one in use.
  if (setCount_ > UpperIndex()) rows_.resize(static_cast<size_t>(UpperIndex()) * 2 + 1);
  return index;
}

int32_t SetTable::FindSet(std::string_view label) const {
  const std::string key = LabelKey(label);
  if (key.empty()) return -1;
  for (int32_t index = 0; index < setCount_; ++index) {
    // Capitals keep the length, so the check spares a capitalised copy of most labels.
    const std::string_view unpadded = UnpaddedLabel(rows_[static_cast<size_t>(index)].Label);
    if (unpadded.size() == key.size() && settings::UpperCase(unpadded) == key) return index;
  }
  return -1;
}

int32_t SetTable::AddSet(std::string_view label) {
  if (freeRows_.empty()) return AppendRow(LabelKey(label));
  const int32_t index = *freeRows_.begin();
  Store(index, SetEntry{LabelKey(label), 0});
  return index;
}

}  // namespace sets
