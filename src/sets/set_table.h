#pragma once
// The labelled sets in memory: a table of rows whose indexes never change while the program
// runs, since the pick list keeps them as its item data.

#include <cassert>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sets {

// One labelled set.
struct SetEntry {
  std::string Label;  // empty: the row is free
  int32_t Data = 0;   // 0 when never given

  bool operator==(const SetEntry&) const = default;
};

// Rows 0 to UpperIndex() exist; rows 0 to SetCount() - 1 are in use. A row in use with an empty
// label is free: it stays counted, is never written to the file, never found, and is the first
// one reused. Rows are never moved or compacted; the table only grows, by doubling its upper
// index, and every row keeps its place and contents when it does.
class SetTable {
 public:
  static constexpr int32_t kInitialUpperIndex = 100;

  // Rows 0 to 100, all empty; nothing in use; not dirty.
  SetTable();

  // Back to rows 0 to 100, all empty, nothing in use. The dirty flag stays as it is.
  void Reset();

  int32_t SetCount() const { return setCount_; }
  int32_t UpperIndex() const { return static_cast<int32_t>(rows_.size()) - 1; }

  // True once the table has been changed by a set command; never cleared, so every later exit
  // from the picker writes the file again.
  bool SetsDirty() const { return setsDirty_; }
  void MarkSetsDirty() { setsDirty_ = true; }

  // The row at index, 0 to UpperIndex(). It changes only through the table (SetLabel, SetData,
  // Store, AppendRow, AddSet), which so keeps its free rows in mind; the set of rows in use
  // changes only through AppendRow and AddSet.
  const SetEntry& operator[](int32_t index) const {
    assert(index >= 0 && index <= UpperIndex());
    return rows_[static_cast<size_t>(index)];
  }
  // A deleted set has its label emptied and keeps its data.
  void SetLabel(int32_t index, std::string label);
  void SetData(int32_t index, int32_t data) { Row(index).Data = data; }
  void Store(int32_t index, SetEntry entry);

  // Puts the label, exactly as given, with Data 0 into row SetCount(), which comes into use, and
  // returns its index. The file loader keeps its labels this way.
  int32_t AppendRow(std::string label);

  // The index of the first row in use whose LabelKey equals LabelKey of label, or -1. A free row
  // and an empty or all-blank label never match.
  int32_t FindSet(std::string_view label) const;

  // Stores LabelKey of label with Data 0 in the first free row, else in a new row, and returns
  // that row's index. Neither checks for an existing set of that label nor marks the table dirty:
  // the New Set prompt does both. The first free row is kept at hand, not searched for: a table
  // of millions of sets is built through AddSet as fast as it is appended to.
  int32_t AddSet(std::string_view label);

 private:
  SetEntry& Row(int32_t index) {
    assert(index >= 0 && index <= UpperIndex());
    return rows_[static_cast<size_t>(index)];
  }
  // Gives the row its label, and the row's place among the free rows that the label gives it.
  void Relabel(int32_t index, std::string label);

  std::vector<SetEntry> rows_;
  // The rows in use whose label is empty, in order: the first is the one AddSet reuses.
  std::set<int32_t> freeRows_;
  int32_t setCount_ = 0;
  bool setsDirty_ = false;
};

}  // namespace sets
