/*
 * Holds the state shared by every kind of control and passes each real change on. A setter stores
 * the new value first and then calls Changed, which hands the control and property to the owning
 * form, and that form tells the observers. Focus is not stored here: the window system knows the
 * focused control, so questions and moves of focus go through the owner.
 */
#include "platform/forms/control.h"

#include "platform/forms/form.h"
#include "platform/forms/set_if_different.h"
#include "platform/forms/window_system.h"

namespace forms {

namespace {

// Boxes that hold the operator's text stand on the window colour; captions, check boxes and
// buttons on the face colour of the form around them.
Color DefaultBackColor(ControlKind kind) {
  const bool holdsText =
      kind == ControlKind::TextBox || kind == ControlKind::ListBox || kind == ControlKind::Table;
  return Color::System(holdsText ? kSystemColorWindow : kSystemColorButtonFace);
}

}  // namespace

Control::Control(Form& owner, ControlKind kind, std::string name, int index)
    : owner_(&owner),
      kind_(kind),
      name_(std::move(name)),
      index_(index),
      backColor_(DefaultBackColor(kind)) {}

void Control::Changed(Property property) { owner_->ControlChanged(*this, property); }

void Control::Move(Twips left, Twips top, Twips width, Twips height) {
  // Clamping comes before the comparison, so a width of -5 on a control already 0 wide counts as
  // no change.
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left, top_ = top, width_ = width, height_ = height;
  Changed(Property::Geometry);
}

void Control::SetVisible(bool v) {
  if (!SetIfDifferent(visible_, v)) return;
  Changed(Property::Visible);
  // The flag is already false here, so Form::TabOrder no longer lists this control when the focus
  // has to go elsewhere.
  if (!v && HasFocus()) owner_->System().FocusPast(*this);
}

void Control::SetEnabled(bool v) {
  if (!SetIfDifferent(enabled_, v)) return;
  Changed(Property::Enabled);
  if (!v && HasFocus()) owner_->System().FocusPast(*this);
}

void Control::SetLabelledBy(const Control* label) {
  if (SetIfDifferent(labelledBy_, label)) Changed(Property::LabelledBy);
}

void Control::SetTabIndex(int v) {
  if (SetIfDifferent(tabIndex_, v)) Changed(Property::TabIndex);
}

void Control::SetFont(const Font& v) {
  if (SetIfDifferent(font_, v)) Changed(Property::Font);
}

void Control::SetForeColor(Color v) {
  if (SetIfDifferent(foreColor_, v)) Changed(Property::ForeColor);
}

void Control::SetBackColor(Color v) {
  if (SetIfDifferent(backColor_, v)) Changed(Property::BackColor);
}

void Control::SetAccessibleName(const std::string& v) {
  if (SetIfDifferent(accessibleName_, v)) Changed(Property::AccessibleName);
}

bool Control::AcceptsInput() const {
  return visible_ && enabled_ && owner_->Visible() && owner_->Enabled();
}

bool Control::HasFocus() const { return owner_->System().FocusedControl() == this; }

void Control::SetFocus() {
  if (!IsFocusable() || !AcceptsInput()) return;
  WindowSystem& system = owner_->System();
  // A form that is not the active one records its choice in activeControl_ before the window
  // system is asked to move the focus.
  if (system.ActiveForm() != owner_) owner_->activeControl_ = this;
  system.MoveFocus(this);
}

void Control::RaiseClick() {
  if (Click) Click(index_);
}

void Control::RaiseDblClick() {
  if (DblClick) DblClick(index_);
}

int Control::RaiseKeyPress(int keyAscii) {
  // The handler takes the code by reference and so alters this local copy; if it sets 0, 0 is
  // returned, which TextBox::TypeCharacter ignores.
  if (KeyPress) KeyPress(index_, keyAscii);
  return keyAscii;
}

}  // namespace forms
