#include "platform/forms/menu.h"

#include <cctype>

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

bool MenuItem::IsCommand() const { return parent_ != nullptr || items_.empty(); }

char MenuItem::AcceleratorKey() const {
  for (size_t i = 0; i + 1 < caption_.size(); ++i) {
    if (caption_[i] != '&') continue;
    if (caption_[i + 1] == '&') {
      ++i;  // "&&" shows one ampersand
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(caption_[i + 1])));
  }
  return 0;
}

void MenuItem::RaiseClick() {
  if (Click) Click(index_);
}

void Timer::SetInterval(int ms) {
  if (ms < 0) ms = 0;
  if (SetIfDifferent(interval_, ms)) Changed();
}

void Timer::SetEnabled(bool v) {
  if (SetIfDifferent(enabled_, v)) Changed();
}

void Timer::Changed() { owner_->TimerChanged(*this); }

}  // namespace forms
