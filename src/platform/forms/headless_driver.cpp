/*
 * Plays the part of display, user and clock for a WindowSystem it owns, handing itself over as the
 * provider of each service. Calls from the forms model arrive here as requests for text sizes,
 * dialogs or pictures, while the input methods drive the model the other way, through the focused
 * control or the active form. A dialog returns at once, so its answer has to be queued before the
 * action that opens it. Virtual time stands still between calls to Advance, which works from the
 * due times that TimerChanged keeps. The menu opened by Alt is remembered until MenuKey or another
 * input that closes it.
 */
#include "platform/forms/headless_driver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "platform/forms/accelerator.h"
#include "platform/forms/accessible_name.h"

namespace forms {

// The base classes exist by now, but the members declared after system_ do not, so the
// WindowSystem constructor must not call back into anything that uses them.
HeadlessDriver::HeadlessDriver() : system_(*this, *this) {
  system_.SetDefaultFrame(kHeadlessFrame);
  system_.SetScreens(this);
  system_.SetClipboard(this);
  system_.SetPictures(this);
  system_.AddObserver(this);
}

// Members are destroyed in reverse order, so due_ goes before system_; unregistering here keeps a
// late timer notice from reaching a map that no longer exists.
HeadlessDriver::~HeadlessDriver() { system_.RemoveObserver(this); }

// --- Metrics -----------------------------------------------------------------------------------

Twips HeadlessDriver::TextWidth(const Font&, std::string_view text) {
  // Only '\r' ends a line and '\n' has no width, so "ab\r\nabcd" has lines of 2 and 4 characters
  // and measures 4 * 120 = 480 twips. Characters are counted as bytes.
  size_t widest = 0;
  size_t line = 0;
  for (char c : text) {
    if (c == '\r') {
      widest = std::max(widest, line);
      line = 0;
    } else if (c != '\n') {
      ++line;
    }
  }
  // The last line has no '\r' to close it, so it is compared here.
  return kHeadlessCharWidth * static_cast<Twips>(std::max(widest, line));
}

Twips HeadlessDriver::TextHeight(const Font&, std::string_view text) {
  // Empty text still counts as one line (180 twips), and a trailing '\r' adds another.
  const auto lines = 1 + std::count(text.begin(), text.end(), '\r');
  return kHeadlessLineHeight * static_cast<Twips>(lines);
}

// --- Dialogs -----------------------------------------------------------------------------------

MessageResult HeadlessDriver::MessageBox(const std::string& text, const std::string& title,
                                         MessageButtons buttons, DefaultButton defaultButton) {
  // Recorded before an answer is looked for, so unexpected boxes appear in DialogsShown too.
  shown_.push_back(Shown{false, text, title, buttons, defaultButton, {}});
  if (messageAnswers_.empty()) {
    ++unexpected_;
    return buttons == MessageButtons::Ok ? MessageResult::Ok : MessageResult::No;
  }
  const MessageResult answer = messageAnswers_.front();
  messageAnswers_.pop_front();
  return answer;
}

std::optional<std::string> HeadlessDriver::InputBox(const std::string& prompt,
                                                    const std::string& title,
                                                    const std::string& defaultText) {
  shown_.push_back(
      Shown{true, prompt, title, MessageButtons::Ok, DefaultButton::First, defaultText});
  // A queued nullopt is a scripted cancel and leaves unexpected_ alone; only an empty queue counts
  // as unexpected, though the caller sees a cancel in both cases.
  if (inputAnswers_.empty()) {
    ++unexpected_;
    return std::nullopt;
  }
  auto answer = std::move(inputAnswers_.front());
  inputAnswers_.pop_front();
  return answer;
}

std::optional<std::string> HeadlessDriver::SaveFileName(const SaveFileRequest& request) {
  // isInput is true for file boxes as well, so isSaveFile and isOpenFile are what tell them from a
  // plain input box.
  Shown shown{true, request.suggestedPath, request.title, MessageButtons::Ok, DefaultButton::First,
              {}};
  shown.isSaveFile = true;
  shown_.push_back(shown);
  lastSaveRequest_ = request;
  if (saveAnswers_.empty()) {
    ++unexpected_;
    return std::nullopt;
  }
  auto answer = std::move(saveAnswers_.front());
  saveAnswers_.pop_front();
  return answer;
}

// Takes its answers from a queue of its own and leaves LastSaveRequest unchanged.
std::optional<std::string> HeadlessDriver::OpenFileName(const SaveFileRequest& request) {
  Shown shown{true, request.suggestedPath, request.title, MessageButtons::Ok, DefaultButton::First,
              {}};
  shown.isOpenFile = true;
  shown_.push_back(shown);
  if (openAnswers_.empty()) {
    ++unexpected_;
    return std::nullopt;
  }
  auto answer = std::move(openAnswers_.front());
  openAnswers_.pop_front();
  return answer;
}

std::optional<std::string> HeadlessDriver::Png(const Control& control) {
  pictures_.push_back(control.Name());
  return control.Name();
}

// --- Clock -------------------------------------------------------------------------------------

void HeadlessDriver::TimerChanged(Timer& timer) {
  if (timer.Running()) {
    // Each notice for a running timer starts a full interval from the present virtual time,
    // dropping whatever part had already elapsed.
    due_[&timer] = now_ + timer.Interval();
  } else {
    due_.erase(&timer);
  }
}

// Posted work runs first, so a timer it starts can still fire within this advance. With a 100 ms
// timer started at 0, Advance(250) fires it at 100 and 200, and leaves the clock at 250 and the
// next due time at 300.
void HeadlessDriver::Advance(std::int64_t ms) {
  RunPosted();
  const std::int64_t target = now_ + std::max<std::int64_t>(ms, 0);
  for (;;) {
    // Searched afresh each round because a handler may start or stop timers. Those due at the same
    // moment fire in the map's pointer order, which tests should not rely on.
    auto next = std::min_element(due_.begin(), due_.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    if (next == due_.end() || next->second > target) break;
    Timer* timer = next->first;
    now_ = next->second;
    // The next due time is set before the handler runs, so a handler that stops or restarts its
    // timer has the last word; afterwards, next could point to an erased entry.
    next->second = now_ + timer->Interval();
    timer->RaiseTimer();
  }
  now_ = target;
}

// --- Keyboard ----------------------------------------------------------------------------------

void HeadlessDriver::Type(std::string_view ansi) {
  // Without the cast, characters above 127 could become negative key codes.
  for (char c : ansi) Key(static_cast<unsigned char>(c));
}

void HeadlessDriver::Key(int keyAscii) {
  Control* control = system_.FocusedControl();
  if (control == nullptr || !control->AcceptsInput()) return;
  const int code = control->RaiseKeyPress(keyAscii);
  // The KeyPress handler can swallow the key by making it 0, replace it, or leave the control
  // unable to take input, so both are checked before the key takes effect.
  if (code == 0 || !control->AcceptsInput()) return;
  switch (control->Kind()) {
    case ControlKind::TextBox:
      static_cast<TextBox*>(control)->TypeCharacter(code);
      break;
    case ControlKind::CheckBox:
      if (code == ' ') static_cast<CheckBox*>(control)->Toggle();
      break;
    case ControlKind::CommandButton:
      if (code == ' ' || code == kKeyEnter) control->RaiseClick();
      break;
    default:
      break;
  }
}

bool HeadlessDriver::Reachable(const MenuItem& item) const {
  const Form& form = item.Owner();
  if (!form.Visible() || !form.Enabled() || system_.ActiveForm() != &form) return false;
  // Every ancestor counts, so an item under a hidden or disabled menu cannot be reached even by
  // its shortcut.
  for (const MenuItem* m = &item; m != nullptr; m = m->Parent()) {
    if (!m->Visible() || !m->Enabled()) return false;
  }
  return true;
}

void HeadlessDriver::Alt(char letter) {
  openMenu_ = nullptr;
  Form* form = system_.ActiveForm();
  if (form == nullptr) return;
  const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (MenuItem* entry : form->MenuBar()) {
    // An unreachable entry does not use up the letter: a later entry, or a control's access key,
    // may still answer to it.
    if (entry->AcceleratorKey() != key || !Reachable(*entry)) continue;
    if (entry->IsCommand()) {
      entry->RaiseClick();
    } else {
      openMenu_ = entry;
    }
    return;
  }
  PressAccessKey(*form, key);
}

bool HeadlessDriver::PressAccessKey(Form& form, char key) {
  if (!form.Visible() || !form.Enabled()) return false;
  for (const auto& control : form.Controls()) {
    const std::string* caption = nullptr;
    if (control->Kind() == ControlKind::CommandButton) {
      caption = &static_cast<CommandButton&>(*control).Caption();
    } else if (control->Kind() == ControlKind::CheckBox) {
      caption = &static_cast<CheckBox&>(*control).Caption();
    } else if (control->Kind() == ControlKind::Label) {
      const auto& label = static_cast<const Label&>(*control);
      if (!label.UseMnemonic() || AcceleratorOf(label.Caption()) != key) continue;
      // A label's key goes to the control it names, which takes the focus only.
      if (Control* named = LabelledControl(label); named != nullptr && named->AcceptsInput()) {
        named->SetFocus();
        return true;
      }
      // With no usable control to go to, the label gives up the key and the search goes on.
      continue;
    }
    if (caption == nullptr || AcceleratorOf(*caption) != key || !control->AcceptsInput()) continue;
    // As on screen: the access key focuses the control and presses it.
    control->SetFocus();
    // Moving the focus may have left the control unable to take input; the key still counts as
    // used.
    if (!control->AcceptsInput()) return true;
    if (control->Kind() == ControlKind::CheckBox) {
      static_cast<CheckBox&>(*control).Toggle();
    } else {
      control->RaiseClick();
    }
    return true;
  }
  return false;
}

void HeadlessDriver::MenuKey(char letter) {
  MenuItem* menu = openMenu_;
  // Cleared before anything else, so a letter that matches no item closes the menu too.
  openMenu_ = nullptr;
  if (menu == nullptr || !Reachable(*menu)) return;
  const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (MenuItem* item : menu->Items()) {
    if (item->AcceleratorKey() == key && Reachable(*item)) {
      item->RaiseClick();
      return;
    }
  }
}

void HeadlessDriver::Ctrl(char letter) {
  openMenu_ = nullptr;
  const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (key < 'A' || key > 'Z') return;
  const int code = key - 'A' + 1;
  Control* focused = system_.FocusedControl();
  // A text box claims only these five letters. Ctrl+S typed in one still tries the menu shortcuts
  // first and reaches the box as 19 only if none runs.
  const bool editing = focused != nullptr && focused->Kind() == ControlKind::TextBox &&
                       std::string_view("ACVXZ").find(key) != std::string_view::npos;
  if (!editing) {
    if (Form* form = system_.ActiveForm()) {
      for (const auto& item : form->AllMenuItems()) {
        if (item->Shortcut() == key && item->IsCommand() && Reachable(*item)) {
          item->RaiseClick();
          return;
        }
      }
    }
  }
  Key(code);
}

// The type is written forms::TableKey because inside the class the plain name means this method.
void HeadlessDriver::TableKey(forms::TableKey key, bool extend) {
  Control* control = system_.FocusedControl();
  if (control == nullptr || control->Kind() != ControlKind::Table) return;
  static_cast<Table*>(control)->Navigate(key, extend);
}

void HeadlessDriver::ScrollTable(Table& table, int topRow) { table.ScrollFromView(topRow); }

void HeadlessDriver::ClickTableRow(Table& table, int row, bool extend) {
  openMenu_ = nullptr;
  table.ClickRow(row, extend);
}

void HeadlessDriver::ClickTableHeader(Table& table, int column) {
  openMenu_ = nullptr;
  table.ClickHeader(column);
}

// --- Pointer -----------------------------------------------------------------------------------

void HeadlessDriver::Click(Control& control) {
  if (!control.AcceptsInput()) return;
  openMenu_ = nullptr;
  if (control.IsFocusable()) control.SetFocus();
  // Asked again because taking the focus may have changed whether the control accepts input.
  if (!control.AcceptsInput()) return;
  if (control.Kind() == ControlKind::CheckBox) {
    static_cast<CheckBox&>(control).Toggle();
  } else if (control.Kind() != ControlKind::TextBox) {
    control.RaiseClick();
  }
}

void HeadlessDriver::DblClick(Control& control) {
  if (!control.AcceptsInput()) return;
  if (control.IsFocusable()) control.SetFocus();
  if (control.AcceptsInput()) control.RaiseDblClick();
}

void HeadlessDriver::ClickListRow(ListBox& list, int position) {
  if (!list.AcceptsInput()) return;
  list.SetFocus();
  // The row is selected before the click is raised, so a click handler already sees the new list
  // index.
  list.SetListIndex(position);
  list.RaiseClick();
}

void HeadlessDriver::DblClickListRow(ListBox& list, int position) {
  ClickListRow(list, position);
  // The first click's handler may have disabled or hidden the list, in which case no double click
  // follows.
  if (list.AcceptsInput()) list.RaiseDblClick();
}

void HeadlessDriver::ClickMenu(MenuItem& item) {
  openMenu_ = nullptr;
  if (Reachable(item) && item.IsCommand()) item.RaiseClick();
}

void HeadlessDriver::Resize(Form& form, Twips width, Twips height) {
  // The sizes are outer ones, frame included, and the window's top left corner stays where it is.
  if (!form.Visible() || !form.Enabled()) return;
  form.Move(form.Left(), form.Top(), width, height);
}

}  // namespace forms
