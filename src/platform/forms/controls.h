#pragma once
// The concrete controls: labels, text boxes, check boxes, command buttons, a vertical scroll bar
// and a sorted list box with integer item data.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace forms {

class Label : public Control {
 public:
  Label(Form& owner, std::string name, int index)
      : Control(owner, ControlKind::Label, name, index) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);  // a lone CR breaks the line
  Alignment GetAlignment() const { return alignment_; }
  void SetAlignment(Alignment v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // A label that takes its access key: a lone "&" in its caption marks the letter, which shows
  // underlined, and Alt with that letter moves the focus to the control the label names (the
  // one LabelledBy it). Off by default: other labels show their text as it is, "&" included.
  bool UseMnemonic() const { return useMnemonic_; }
  void SetUseMnemonic(bool v);

 private:
  std::string caption_;
  Alignment alignment_ = Alignment::Left;
  bool transparent_ = false;
  bool useMnemonic_ = false;
};

class TextBox : public Control {
 public:
  TextBox(Form& owner, std::string name, int index, bool multiLine)
      : Control(owner, ControlKind::TextBox, name, index), multiLine_(multiLine) {}
  bool MultiLine() const { return multiLine_; }
  const std::string& Text() const { return text_; }
  // Raises Change when the text differs; the selection collapses to the end of the new text.
  void SetText(const std::string& v);
  int MaxLength() const { return maxLength_; }  // 0: no limit
  void SetMaxLength(int v);
  // A locked box shows its text, and lets the operator select and copy it, but takes no edits
  // from the operator; code still sets its text.
  bool Locked() const { return locked_; }
  void SetLocked(bool v);
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSelStart(int v);
  void SetSelLength(int v);

  Handler Change;

  // Input: a typed character that KeyPress let through, edited at the selection as a text box
  // does (Backspace deletes, the length limit holds, Enter breaks the line only when multi-line).
  void TypeCharacter(int keyAscii);
  // The view reports the text and selection that its widget now shows (a locked box takes
  // only the selection).
  void SetTextFromView(const std::string& text, int selStart, int selLength);

 private:
  void ReplaceSelection(const std::string& with);
  bool multiLine_;
  bool locked_ = false;
  std::string text_;
  int maxLength_ = 0;
  int selStart_ = 0;
  int selLength_ = 0;
};

class CheckBox : public Control {
 public:
  CheckBox(Form& owner, std::string name, int index)
      : Control(owner, ControlKind::CheckBox, name, index) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  CheckValue Value() const { return value_; }
  // Raises Click when the value changes, from code or from the operator.
  void SetValue(CheckValue v);
  // Input: the space bar or a click; unchecked and greyed become checked, checked unchecked.
  void Toggle();

 private:
  std::string caption_;
  CheckValue value_ = CheckValue::Unchecked;
};

class CommandButton : public Control {
 public:
  CommandButton(Form& owner, std::string name, int index)
      : Control(owner, ControlKind::CommandButton, name, index) {}
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);

 private:
  std::string caption_;
};

class ScrollBar : public Control {
 public:
  ScrollBar(Form& owner, std::string name, int index)
      : Control(owner, ControlKind::ScrollBar, name, index) {}
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Value() const { return value_; }
  int SmallChange() const { return smallChange_; }
  int LargeChange() const { return largeChange_; }
  void SetMin(int v);
  void SetMax(int v);
  void SetSmallChange(int v);
  void SetLargeChange(int v);
  // Raises Change whenever the value changes, also from code; the same value raises nothing.
  // The value is kept within min and max.
  void SetValue(int v);

  Handler Change;

 private:
  void KeepValueInRange();
  int min_ = 0, max_ = 32767, value_ = 0, smallChange_ = 1, largeChange_ = 1;
};

class ListBox : public Control {
 public:
  ListBox(Form& owner, std::string name, int index, bool sorted)
      : Control(owner, ControlKind::ListBox, name, index), sorted_(sorted) {}
  bool Sorted() const { return sorted_; }
  int ListCount() const { return static_cast<int>(rows_.size()); }
  // A row: its text and its item data.
  struct Item {
    std::string text;
    std::int32_t data = 0;
  };
  // Adds a row, in its sorted place when sorted (case-blind, as the list box sorts), else at the
  // end; returns its position, also kept as NewIndex.
  int AddItem(const std::string& text);
  // Adds each row as AddItem followed by SetItemData would, in the order given, and tells of the
  // change once: a long list costs the view one refill instead of one per row. Given with
  // std::move, the rows' texts are taken over rather than copied.
  void AddItems(std::vector<Item> items);
  int NewIndex() const { return newIndex_; }
  void RemoveItem(int position);
  void Clear();
  // Clears the list and hands its rows back, so that a caller refilling it can reuse their
  // storage (a list of a million rows refilled without a million frees and allocations).
  std::vector<Item> TakeItems();
  const std::string& List(int position) const { return rows_.at(position).text; }
  // Replaces the row's text in place: the row keeps its position.
  void SetList(int position, const std::string& text);
  std::int32_t ItemData(int position) const { return rows_.at(position).data; }
  void SetItemData(int position, std::int32_t data);
  int ListIndex() const { return listIndex_; }  // -1: no row selected
  void SetListIndex(int position);

 private:
  // Puts a row in its place and returns the position, telling nobody.
  int InsertRow(std::string text, std::int32_t data);
  bool sorted_;
  std::vector<Item> rows_;
  int listIndex_ = -1;
  int newIndex_ = -1;
};

}  // namespace forms
