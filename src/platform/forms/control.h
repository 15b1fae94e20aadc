#pragma once
// A control on a form. The model holds every property; a view only mirrors them. Setting a
// property to the value it already has changes nothing and tells nobody.

#include <functional>
#include <string>

#include "platform/forms/types.h"

namespace forms {

class Form;

class Control {
 public:
  // Handlers of an indexed set receive the element's index; a lone control passes 0.
  using Handler = std::function<void(int index)>;
  // The handler may replace the character code with 0 to discard the key.
  using KeyHandler = std::function<void(int index, int& keyAscii)>;

  virtual ~Control() = default;

  ControlKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  int Index() const { return index_; }
  Form& Owner() const { return *owner_; }
  bool IsFocusable() const { return kind_ != ControlKind::Label && kind_ != ControlKind::Plot; }

  Twips Left() const { return left_; }
  Twips Top() const { return top_; }
  Twips Width() const { return width_; }
  Twips Height() const { return height_; }
  void SetLeft(Twips v) { Move(v, top_, width_, height_); }
  void SetTop(Twips v) { Move(left_, v, width_, height_); }
  void SetWidth(Twips v) { Move(left_, top_, v, height_); }
  void SetHeight(Twips v) { Move(left_, top_, width_, v); }
  void Move(Twips left, Twips top, Twips width, Twips height);

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);

  // The control whose caption names this one for assistive technology, as the label beside a
  // box does; null when none does (see AccessibleName). An element of an indexed set starts
  // with none.
  const Control* LabelledBy() const { return labelledBy_; }
  void SetLabelledBy(const Control* label);

  int TabIndex() const { return tabIndex_; }
  void SetTabIndex(int v);

  const Font& GetFont() const { return font_; }
  void SetFont(const Font& v);
  Color ForeColor() const { return foreColor_; }
  void SetForeColor(Color v);
  Color BackColor() const { return backColor_; }
  void SetBackColor(Color v);

  // The name a screen reader announces; empty: the view's own choice (a caption).
  const std::string& AccessibleName() const { return accessibleName_; }
  void SetAccessibleName(const std::string& v);

  // Visible and enabled on a visible, enabled form: it can take the focus and input.
  bool AcceptsInput() const;
  bool HasFocus() const;
  // Moves the focus here (LostFocus of the old control, then GotFocus of this one).
  void SetFocus();

  Handler Click, DblClick, GotFocus, LostFocus;
  KeyHandler KeyPress;

  // Input as the operator gives it, from a driver or a view.
  void RaiseClick();
  void RaiseDblClick();
  // Runs KeyPress; returns the code that goes on to the control (0: discarded).
  int RaiseKeyPress(int keyAscii);

 protected:
  Control(Form& owner, ControlKind kind, std::string name, int index);
  Control(const Control&) = default;
  void Changed(Property property);

 private:
  friend class Form;
  Form* owner_;
  ControlKind kind_;
  std::string name_;
  int index_;
  Twips left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  int tabIndex_ = 0;
  const Control* labelledBy_ = nullptr;
  Font font_;
  Color foreColor_ = Color::System(kSystemColorWindowText);
  Color backColor_;  // the window colour for boxes, the button face for the rest
  std::string accessibleName_;
};

}  // namespace forms
