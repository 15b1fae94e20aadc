/*
 * Keeps a form's state, from load and visibility to size, controls, menus and timers, and reports
 * changes to it. A setter stores the new value first and then calls FormChanged, which passes
 * through Tell to the window system's observers; handlers such as OnResize run after that, so they
 * see the new state. Controls, menu items and timers are owned here through unique pointers, which
 * keeps the references handed out valid as the lists grow. The client size is what is stored;
 * outer sizes are worked out from it and the frame.
 */
#include "platform/forms/form.h"

#include <algorithm>

#include "platform/forms/set_if_different.h"
#include "platform/forms/window_system.h"

namespace forms {

template <class F>
void Form::Tell(F&& f) {
  // A destroyed form's window and widgets are gone: what its owner still changes on the way out
  // is mirrored nowhere.
  if (!destroyed_) system_->Tell(std::forward<F>(f));
}

Form::Form(WindowSystem& system, std::string name)
    : system_(&system), name_(std::move(name)), frame_(system.DefaultFrame()) {}

// --- Life cycle --------------------------------------------------------------------------------

void Form::Load() {
  // The loading_ test stops an OnLoad handler that calls Show or Load from starting the load
  // again.
  if (loaded_ || loading_) return;
  loading_ = true;
  if (OnLoad) OnLoad();
  loading_ = false;
  loaded_ = true;
}

// OnLoad runs before the window becomes visible, so what it sets up is in place when observers
// hear of Visible. A form already on show is only activated.
void Form::Show() {
  if (destroyed_) return;  // nothing shows it again
  Load();
  if (!visible_) {
    // Wherever its place came from (the design, a placement file, a remembered place), a
    // window shows where the operator can take hold of its title bar.
    system_->KeepWithinReach(*this);
    visible_ = true;
    FormChanged(Property::Visible);
  }
  system_->Activate(*this);
}

void Form::MoveOntoWorkArea() { system_->FitWithinWorkArea(*this, FitPlace::kMoveOnto); }

void Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  FormChanged(Property::Visible);
  system_->FormHiddenOrDisabled(*this);
}

// A hidden or disabled form ignores the request, and OnUnload can refuse it by setting cancel.
// Clearing loaded_ makes the next Show run OnLoad again, while controls and their values stay as
// they were; a plain Hide leaves the form loaded.
void Form::RequestClose() {
  if (!visible_ || !enabled_) return;
  bool cancel = false;
  if (OnUnload) OnUnload(cancel);
  if (cancel) return;
  Hide();
  loaded_ = false;
}

// --- Properties --------------------------------------------------------------------------------

void Form::FormChanged(Property property) {
  Tell([&](ModelObserver& o) { o.FormChanged(*this, property); });
}

void Form::SetCaption(const std::string& v) {
  if (SetIfDifferent(caption_, v)) FormChanged(Property::Caption);
}

void Form::SetEnabled(bool v) {
  if (!SetIfDifferent(enabled_, v)) return;
  FormChanged(Property::Enabled);
  if (!v) system_->FormHiddenOrDisabled(*this);
}

void Form::SetFont(const Font& v) {
  if (SetIfDifferent(font_, v)) FormChanged(Property::Font);
}

void Form::SetBackColor(Color v) {
  if (SetIfDifferent(backColor_, v)) FormChanged(Property::BackColor);
}

void Form::SetWindowState(WindowState v) {
  if (!SetIfDifferent(windowState_, v)) return;
  FormChanged(Property::WindowState);
  // Before the form is loaded its OnResize is not run for a change of state.
  if (OnResize && loaded_) OnResize();
}

bool Form::HasMenuBar() const {
  return std::any_of(menuBar_.begin(), menuBar_.end(), [](MenuItem* m) { return m->Visible(); });
}

Twips Form::FrameWidth() const { return frame_.left + frame_.right; }

Twips Form::FrameHeight() const {
  // The menu bar counts only while at least one top-level menu is visible, so the outer height can
  // change with the client height untouched.
  return frame_.top + frame_.bottom + (HasMenuBar() ? frame_.menuBar : 0);
}

Twips Form::Width() const { return clientWidth_ + FrameWidth(); }
Twips Form::Height() const { return clientHeight_ + FrameHeight(); }

Twips Form::ScaleWidth() const {
  if (windowState_ == WindowState::Minimized) return 0;
  // Until a maximized size has been reported the normal client size stands in for it.
  if (windowState_ == WindowState::Maximized && maximizedWidth_ > 0) return maximizedWidth_;
  return clientWidth_;
}

Twips Form::ScaleHeight() const {
  if (windowState_ == WindowState::Minimized) return 0;
  if (windowState_ == WindowState::Maximized && maximizedHeight_ > 0) return maximizedHeight_;
  return clientHeight_;
}

void Form::SetMaximizedClientSize(Twips width, Twips height) {
  width = std::max<Twips>(width, 0);
  height = std::max<Twips>(height, 0);
  if (width == maximizedWidth_ && height == maximizedHeight_) return;
  maximizedWidth_ = width;
  maximizedHeight_ = height;
  // The size is remembered in any window state, but only a maximized form is laid out by it, so
  // only then does OnResize run.
  if (windowState_ == WindowState::Maximized && OnResize && loaded_) OnResize();
}

// Negative sizes become 0. Returns whether the size changed, which tells the callers whether
// Geometry has already been announced.
bool Form::SetClientSizeRaising(Twips width, Twips height) {
  width = std::max<Twips>(width, 0);
  height = std::max<Twips>(height, 0);
  if (width == clientWidth_ && height == clientHeight_) return false;
  clientWidth_ = width;
  clientHeight_ = height;
  FormChanged(Property::Geometry);
  // Unlike a change of window state, a resize made inside OnLoad also raises OnResize.
  if (OnResize && (loaded_ || loading_)) OnResize();
  return true;
}

// Takes outer measures: with 60 of frame at each side, a width of 3000 stores a client width of
// 2880. The position is stored before the resize, so a call that both moves and resizes sends one
// Geometry notice carrying both.
void Form::Move(Twips left, Twips top, Twips width, Twips height) {
  const bool moved = left != left_ || top != top_;
  left_ = left;
  top_ = top;
  const bool resized = SetClientSizeRaising(width - FrameWidth(), height - FrameHeight());
  if (moved && !resized) FormChanged(Property::Geometry);
}

void Form::SetClientSize(Twips width, Twips height) { SetClientSizeRaising(width, height); }

void Form::SetContentMinimum(Twips width, Twips height) {
  if (contentWidth_ == width && contentHeight_ == height) return;
  contentWidth_ = width;
  contentHeight_ = height;
  FormChanged(Property::Scrolling);
}

void Form::SetFootBand(Twips height, std::vector<const Control*> controls) {
  if (footBand_ == height && footBandControls_ == controls) return;
  footBand_ = height;
  footBandControls_ = std::move(controls);
  FormChanged(Property::Scrolling);
}

bool Form::InFootBand(const Control& control) const {
  return std::find(footBandControls_.begin(), footBandControls_.end(), &control) !=
         footBandControls_.end();
}

// Layout never gets less than the content minimum: a client width of 4000 with a minimum of 6000
// arranges at 6000.
Twips Form::ArrangedWidth() const { return std::max(ScaleWidth(), contentWidth_); }

Twips Form::ArrangedHeight() const { return std::max(ScaleHeight(), contentHeight_); }

void Form::SetFrame(const FrameMeasures& frame) {
  if (frame_ == frame) return;
  // The outer size is read under the old frame and kept under the new one: a client width of 3000
  // with 120 of frame is 3120 outside, and 200 of frame then leaves 2920. Reading it after the
  // assignment would let the window grow instead.
  const Twips width = Width(), height = Height();
  frame_ = frame;
  if (!SetClientSizeRaising(width - FrameWidth(), height - FrameHeight())) {
    FormChanged(Property::Geometry);
  }
}

// The active control is kept only while the focus is on a control of this form.
void Form::ForgetActiveControl() {
  if (system_->FocusedControl() == nullptr || &system_->FocusedControl()->Owner() != this) {
    activeControl_ = nullptr;
  }
}

Twips Form::TextWidth(std::string_view text) const {
  return system_->Metrics().TextWidth(font_, text);
}

Twips Form::TextHeight(std::string_view text) const {
  return system_->Metrics().TextHeight(font_, text);
}

// --- Contents ----------------------------------------------------------------------------------

template <class T, class... Args>
T& Form::Adopt(Args&&... args) {
  auto control = std::make_unique<T>(*this, std::forward<Args>(args)...);
  T& ref = *control;
  // Tab order follows creation order by default, and the font is the form's at this moment; a
  // later SetFont does not rewrite it here.
  ref.tabIndex_ = nextTabIndex_++;
  ref.font_ = font_;
  controls_.push_back(std::move(control));
  Tell([&](ModelObserver& o) { o.ControlCreated(ref); });
  return ref;
}

template <class T>
T& Form::CloneElement(const T& first, int index) {
  // The copy takes element 0 as it is now, handlers included, so changes made to it before the
  // load carry over. The new index is what lets a shared handler tell the elements apart.
  auto control = std::unique_ptr<T>(new T(first));
  T& ref = *control;
  ref.index_ = index;
  ref.visible_ = false;
  ref.labelledBy_ = nullptr;  // a label names one box, not a set of them
  ref.tabIndex_ = nextTabIndex_++;
  controls_.push_back(std::move(control));
  Tell([&](ModelObserver& o) { o.ControlCreated(ref); });
  return ref;
}

template <class T>
ControlArray<T>& Form::AdoptArray(T& first) {
  auto array = std::make_shared<ControlArray<T>>(
      first, [this, &first](int index) -> T& { return CloneElement(first, index); });
  // The form keeps the set alive, so the returned reference, and the factory's hold on this form
  // and element 0, last as long as they are needed.
  arrays_.push_back(array);
  return *array;
}

Label& Form::AddLabel(const std::string& name) { return Adopt<Label>(name, 0); }
TextBox& Form::AddTextBox(const std::string& name, bool multiLine) {
  return Adopt<TextBox>(name, 0, multiLine);
}
CheckBox& Form::AddCheckBox(const std::string& name) { return Adopt<CheckBox>(name, 0); }
CommandButton& Form::AddButton(const std::string& name) { return Adopt<CommandButton>(name, 0); }
ScrollBar& Form::AddScrollBar(const std::string& name) { return Adopt<ScrollBar>(name, 0); }
ListBox& Form::AddListBox(const std::string& name, bool sorted) {
  return Adopt<ListBox>(name, 0, sorted);
}
Table& Form::AddTable(const std::string& name) { return Adopt<Table>(name, 0); }

Plot& Form::AddPlot(const std::string& name) { return Adopt<Plot>(name, 0); }

ControlArray<Label>& Form::AddLabelArray(const std::string& name) {
  return AdoptArray(AddLabel(name));
}
ControlArray<TextBox>& Form::AddTextBoxArray(const std::string& name, bool multiLine) {
  return AdoptArray(AddTextBox(name, multiLine));
}
ControlArray<CheckBox>& Form::AddCheckBoxArray(const std::string& name) {
  return AdoptArray(AddCheckBox(name));
}
ControlArray<CommandButton>& Form::AddButtonArray(const std::string& name) {
  return AdoptArray(AddButton(name));
}

MenuItem& Form::AddMenu(const std::string& name, const std::string& caption) {
  auto item = std::make_unique<MenuItem>(*this, nullptr, name, 0);
  MenuItem& ref = *item;
  ref.caption_ = caption;
  menuItems_.push_back(std::move(item));
  menuBar_.push_back(&ref);
  Tell([&](ModelObserver& o) { o.MenuCreated(ref); });
  return ref;
}

MenuItem& Form::AddMenuItem(MenuItem& parent, const std::string& name, const std::string& caption) {
  auto item = std::make_unique<MenuItem>(*this, &parent, name, 0);
  MenuItem& ref = *item;
  ref.caption_ = caption;
  menuItems_.push_back(std::move(item));
  parent.items_.push_back(&ref);
  Tell([&](ModelObserver& o) { o.MenuCreated(ref); });
  return ref;
}

ControlArray<MenuItem>& Form::AddMenuItemArray(MenuItem& parent, const std::string& name,
                                               const std::string& caption) {
  MenuItem& first = AddMenuItem(parent, name, caption);
  // The set is made without a factory first because the factory needs the set's address to walk
  // its elements. Assigning into the same object keeps raw valid, and capturing a shared pointer
  // instead would make the set own itself.
  auto array = std::make_shared<ControlArray<MenuItem>>(first, nullptr);
  ControlArray<MenuItem>* raw = array.get();
  // A new element copies element 0 and stands after the set's last element in the menu.
  *array = ControlArray<MenuItem>(first, [this, &parent, &first, raw](int index) -> MenuItem& {
    auto item = std::make_unique<MenuItem>(*this, &parent, first.name_, index);
    MenuItem& ref = *item;
    ref.caption_ = first.caption_;
    ref.enabled_ = first.enabled_;
    ref.visible_ = false;
    ref.Click = first.Click;
    menuItems_.push_back(std::move(item));
    MenuItem* after = nullptr;
    // ForEach goes in ascending index order, so the last match is the nearest lower element: with
    // 0, 2 and 5 present, loading 3 places it right behind 2. The new element is not in the set
    // yet, as Load stores it after the factory returns.
    raw->ForEach([&](MenuItem& m) {
      if (m.index_ < index) after = &m;
    });
    auto where = std::find(parent.items_.begin(), parent.items_.end(), after);
    // Without a lower element the search ends at the list's end, which must not be stepped past,
    // and the item is appended.
    parent.items_.insert(where == parent.items_.end() ? where : where + 1, &ref);
    Tell([&](ModelObserver& o) { o.MenuCreated(ref); });
    return ref;
  });
  arrays_.push_back(array);
  return *raw;
}

Timer& Form::AddTimer(const std::string& name) {
  timers_.push_back(std::make_unique<Timer>(*this, name));
  return *timers_.back();
}

std::vector<Control*> Form::TabOrder() const {
  std::vector<Control*> order;
  for (const auto& c : controls_) {
    if (c->IsFocusable() && c->Visible() && c->Enabled()) order.push_back(c.get());
  }
  // Controls sharing a tab index stay in creation order, since the sort is stable.
  std::stable_sort(order.begin(), order.end(),
                   [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
  return order;
}

// --- Notifications -----------------------------------------------------------------------------

void Form::ControlChanged(Control& control, Property property) {
  Tell([&](ModelObserver& o) { o.ControlChanged(control, property); });
}

void Form::MenuChanged(MenuItem& item) {
  const bool barChanged = item.parent_ == nullptr;
  Tell([&](ModelObserver& o) { o.MenuChanged(item); });
  // A top-level menu that shows or hides can add or remove the menu bar, which changes the outer
  // height.
  if (barChanged) FormChanged(Property::Geometry);
}

void Form::TimerChanged(Timer& timer) {
  Tell([&](ModelObserver& o) { o.TimerChanged(timer); });
}

}  // namespace forms
