/*
 * Owns the forms and moves the keyboard focus among their controls, telling the observers of each
 * step through Tell. Every focus change ends in MoveFocus, which sets the shared pointers focused_
 * and activeForm_ before it runs handlers, since a handler may call straight back into this class.
 * DestroyForm takes a form out in stages, and the object itself goes only when the posted queue
 * next runs. Dialogs, clipboard, pictures and screens are outside services held by plain pointer;
 * the last three may be absent, and the calls that need them then do nothing or return nothing.
 */
#include "platform/forms/window_system.h"

#include <algorithm>

#include "platform/forms/reachable_place.h"
#include "platform/forms/work_area_fit.h"

namespace forms {

WindowSystem::WindowSystem(TextMetrics& metrics, Dialogs& dialogs)
    : metrics_(&metrics), dialogs_(&dialogs) {}

// Posters share ownership of the queue and can outlive this object, while work posted by
// DestroyForm holds a bare `this`; so the queue is closed before the members go.
WindowSystem::~WindowSystem() { posted_->Close(); }

Form& WindowSystem::CreateForm(const std::string& name) {
  forms_.push_back(std::make_unique<Form>(*this, name));
  Form& form = *forms_.back();
  Tell([&](ModelObserver& o) { o.FormCreated(form); });
  return form;
}

void WindowSystem::DestroyForm(Form& form) {
  const auto it =
      std::find_if(forms_.begin(), forms_.end(),
                   [&form](const std::unique_ptr<Form>& f) { return f.get() == &form; });
  if (it == forms_.end()) return;  // destroyed already, or not this system's
  // Timers, visibility and focus are dealt with while the form still counts as live, so handlers
  // and observers see it whole. Only then is it marked destroyed, after which MoveFocus refuses
  // its controls.
  for (const auto& timer : form.Timers()) timer->SetEnabled(false);
  form.Hide();
  FormHiddenOrDisabled(form);
  Tell([&](ModelObserver& o) { o.FormDestroyed(form); });
  form.destroyed_ = true;
  // Dropping this token expires the weak pointers taken by PostFor, which is how work still queued
  // for the form gets skipped.
  form.alive_.reset();
  form.activeControl_ = nullptr;
  // Ownership moves to destroyed_ before the emptied slot is erased, so a handler of this form
  // further up the call stack still has its object.
  destroyed_.push_back(std::move(*it));
  forms_.erase(it);
  // Posted work runs between events, never inside one: by then no handler of the form runs.
  posted_->Post([this] { destroyed_.clear(); });
}

void WindowSystem::PostFor(const Form& form, std::function<void()> work) {
  posted_->Post([alive = std::weak_ptr<const bool>(form.alive_), work = std::move(work)] {
    if (!alive.expired()) work();
  });
}

void WindowSystem::FitWithinWorkArea(Form& form, FitPlace place) {
  if (screens_ == nullptr) return;
  const ScreenArea outer{form.Left(), form.Top(), form.Width(), form.Height()};
  const auto fitted = FittedWindow(outer, screens_->WorkAreas(), place);
  if (fitted) form.Move(fitted->left, fitted->top, fitted->width, fitted->height);
}

void WindowSystem::KeepWithinReach(Form& form) {
  if (screens_ == nullptr) return;
  // The size is cut first and the rectangle read again afterwards, because the reach test must
  // judge the window as it now stands.
  FitWithinWorkArea(form, FitPlace::kKeep);
  const ScreenArea outer{form.Left(), form.Top(), form.Width(), form.Height()};
  const auto place = ReachablePlace(outer, form.Frame().top, screens_->WorkAreas(),
                                    kReachableTitlePixels * screens_->PixelWidth());
  if (place) form.Move(place->left, place->top, form.Width(), form.Height());
}

MessageResult WindowSystem::MessageBox(const std::string& text, const std::string& title,
                                       MessageButtons buttons, DefaultButton defaultButton) {
  return dialogs_->MessageBox(text, title, buttons, defaultButton);
}

std::optional<std::string> WindowSystem::InputBox(const std::string& prompt,
                                                  const std::string& title,
                                                  const std::string& defaultText) {
  return dialogs_->InputBox(prompt, title, defaultText);
}

std::optional<std::string> WindowSystem::SaveFileName(const SaveFileRequest& request) {
  return dialogs_->SaveFileName(request);
}

std::optional<std::string> WindowSystem::OpenFileName(const SaveFileRequest& request) {
  return dialogs_->OpenFileName(request);
}

std::optional<std::string> WindowSystem::Picture(const Control& control) {
  if (pictures_ == nullptr) return std::nullopt;
  return pictures_->Png(control);
}

void WindowSystem::SetClipboardText(const std::string& text) {
  if (clipboard_ != nullptr) clipboard_->SetClipboardText(text);
}

// Setting focused_ before the handlers run lets a nested call see the new state. Example: focus
// goes from A to B, and A's LostFocus moves it to C. The nested call announces C; back here
// focused_ is C, not B, so B gets no GotFocus.
void WindowSystem::MoveFocus(Control* control) {
  if (control == focused_) return;
  if (control != nullptr && control->Owner().Destroyed()) return;  // its window is gone
  Control* old = focused_;
  focused_ = control;
  if (control != nullptr) {
    activeForm_ = &control->Owner();
    activeForm_->activeControl_ = control;
  }
  if (old != nullptr && old->LostFocus) old->LostFocus(old->Index());
  // A LostFocus handler may itself have moved the focus on; then that move stands.
  if (focused_ != control) return;
  Tell([&](ModelObserver& o) { o.FocusChanged(control); });
  if (control != nullptr && control->GotFocus) control->GotFocus(control->Index());
}

void WindowSystem::Activate(Form& form) {
  if (!form.Visible() || !form.Enabled() || form.Destroyed()) return;
  activeForm_ = &form;
  Tell([&](ModelObserver& o) { o.FormActivated(form); });
  // The remembered control is used only if it still takes input; otherwise the first in tab order
  // stands in, or none on a form without one.
  Control* target = form.activeControl_;
  if (target == nullptr || !target->AcceptsInput()) {
    const auto order = form.TabOrder();
    target = order.empty() ? nullptr : order.front();
  }
  if (target == nullptr && focused_ != nullptr && &focused_->Owner() != &form) {
    MoveFocus(nullptr);
    // Set again because a LostFocus handler run by MoveFocus may have made another form active.
    activeForm_ = &form;
    return;
  }
  if (target != nullptr) MoveFocus(target);
}

void WindowSystem::FormHiddenOrDisabled(Form& form) {
  if (focused_ != nullptr && &focused_->Owner() == &form) {
    // MoveFocus(nullptr) leaves activeControl_ alone, but a LostFocus handler it runs may change
    // it; restoring it lets Activate return to the same control later.
    Control* keep = form.activeControl_;
    MoveFocus(nullptr);
    form.activeControl_ = keep;
  }
  if (activeForm_ == &form) activeForm_ = nullptr;
}

void WindowSystem::FocusPast(Control& leaving) {
  if (focused_ != &leaving) return;
  // The form's tab order as it stands with the leaving control in it; from its place, the first
  // control after it that can take the focus now.
  std::vector<Control*> order;
  for (const auto& c : leaving.Owner().Controls()) {
    if (c.get() == &leaving || c->IsFocusable()) order.push_back(c.get());
  }
  // A stable sort keeps controls with equal tab indexes in the order of Controls().
  std::stable_sort(order.begin(), order.end(),
                   [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
  const size_t at =
      static_cast<size_t>(std::find(order.begin(), order.end(), &leaving) - order.begin());
  Control* next = nullptr;
  // Wraps round the end and stops short of the leaving control: with four controls and the leaving
  // one at 2, it tries 3, 0, 1.
  for (size_t step = 1; step < order.size() && next == nullptr; ++step) {
    Control* c = order[(at + step) % order.size()];
    if (c->Visible() && c->Enabled()) next = c;
  }
  MoveFocus(next);
}

void WindowSystem::Tab(int step) {
  if (activeForm_ == nullptr || !activeForm_->Visible() || !activeForm_->Enabled()) return;
  const auto order = activeForm_->TabOrder();
  if (order.empty()) return;
  const auto at = std::find(order.begin(), order.end(), focused_);
  const int n = static_cast<int>(order.size());
  int next = 0;
  if (at == order.end()) {
    next = step > 0 ? 0 : n - 1;
  } else {
    // The remainder of a negative number is negative in C++, hence the added n: Shift+Tab from the
    // first of three gives -1 % 3 = -1, then 2, the last.
    next = ((static_cast<int>(at - order.begin()) + step) % n + n) % n;
  }
  MoveFocus(order[next]);
}

void WindowSystem::TabForward() { Tab(1); }
void WindowSystem::TabBackward() { Tab(-1); }

void WindowSystem::AddObserver(ModelObserver* observer) { observers_.push_back(observer); }

void WindowSystem::RemoveObserver(ModelObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

}  // namespace forms
