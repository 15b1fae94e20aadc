/*
 * Setters for menu items and timers pass a change on to the owning form only when SetIfDifferent
 * reports one, so each notice stands for a real change.
 */
#include "platform/forms/menu.h"

#include <cctype>

#include "platform/forms/accelerator.h"
#include "platform/forms/form.h"
#include "platform/forms/set_if_different.h"

namespace forms {

MenuItem::MenuItem(Form& owner, MenuItem* parent, std::string name, int index)
    : owner_(&owner), parent_(parent), name_(std::move(name)), index_(index) {}

void MenuItem::Changed() { owner_->MenuChanged(*this); }

void MenuItem::SetCaption(const std::string& v) {
  if (SetIfDifferent(caption_, v)) Changed();
}

void MenuItem::SetVisible(bool v) {
  if (SetIfDifferent(visible_, v)) Changed();
}

void MenuItem::SetEnabled(bool v) {
  if (SetIfDifferent(enabled_, v)) Changed();
}

void MenuItem::SetCheckable(bool v) {
  if (SetIfDifferent(checkable_, v)) Changed();
}

void MenuItem::SetChecked(bool v) {
  if (SetIfDifferent(checked_, v)) Changed();
}

void MenuItem::SetShortcut(char letter) {
  const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  // Lower case is folded and anything outside A to Z clears the shortcut: 's' stores 'S', '5'
  // stores none.
  if (SetIfDifferent(shortcut_, key >= 'A' && key <= 'Z' ? key : '\0')) Changed();
}

// An item below a bar entry is a command even if it has items of its own.
bool MenuItem::IsCommand() const { return parent_ != nullptr || items_.empty(); }

char MenuItem::AcceleratorKey() const { return AcceleratorOf(caption_); }

void MenuItem::RaiseClick() {
  if (Click) Click(index_);
}

void Timer::SetInterval(int ms) {
  // Clamped before the comparison, so -5 on an interval of 0 notifies nobody.
  if (ms < 0) ms = 0;
  if (SetIfDifferent(interval_, ms)) Changed();
}

void Timer::SetEnabled(bool v) {
  if (SetIfDifferent(enabled_, v)) Changed();
}

void Timer::Changed() { owner_->TimerChanged(*this); }

}  // namespace forms
