/*
 * Shows the model a control's keys, composed text, focus arrivals and clicks before its widget
 * handles them. Attach stores the control's address in a property of the widget and installs the
 * filter; eventFilter reads the address back and picks a route. A result of true keeps the event
 * from the widget, false lets it through. When the model's key handler changes a character, the
 * widget is sent a substitute event, and synthetic_ lets that substitute pass this same filter
 * untouched.
 */
#include "platform/qt/key_routing.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QList>
#include <QWidget>

#include "platform/forms/form.h"
#include "platform/forms/key_codes.h"
#include "platform/forms/window_system.h"
#include "platform/text/ansi.h"

namespace qtview {

namespace {

constexpr const char* kControlProperty = "pellowControl";

// A widget without the property yields null. The property holds a bare address, so the control
// must live as long as its widget can receive events.
forms::Control* ControlOf(QObject* watched) {
  return static_cast<forms::Control*>(watched->property(kControlProperty).value<void*>());
}

}  // namespace

int KeyCodeOf(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  const bool alt = modifiers.testFlag(Qt::AltModifier);
  // Tested before Ctrl and Alt, so Ctrl+Shift+Tab also moves back, while Ctrl+Tab falls through to
  // 0.
  if (qtKey == Qt::Key_Backtab || (qtKey == Qt::Key_Tab && modifiers.testFlag(Qt::ShiftModifier))) {
    return -2;
  }
  if (qtKey == Qt::Key_Tab && !ctrl && !alt) return -1;
  if (alt) return 0;  // menu accelerators, not characters
  // Computed from the key, not the text: Ctrl+C is Key_C - Key_A + 1 = 3. Ctrl with anything but a
  // letter gives 0.
  if (ctrl) return qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z ? qtKey - Qt::Key_A + 1 : 0;
  switch (qtKey) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    default:
      break;
  }
  // Counted in UTF-32, so a character that takes two UTF-16 units is still one. Text of several
  // characters gives 0.
  const auto chars = text.toUcs4();
  if (chars.size() != 1 || chars[0] < 32 || chars[0] == 127) return 0;
  const auto byte = text::UnicodeToAnsi(chars[0]);
  return byte ? *byte : 0;
}

void KeyRouter::Attach(forms::Control& control, QWidget& widget) {
  widget.setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(&control)));
  widget.installEventFilter(this);
}

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
  forms::Control* control = ControlOf(watched);
  if (control == nullptr) return false;
  auto& widget = static_cast<QWidget&>(*watched);
  switch (event->type()) {
    case QEvent::KeyPress:
      return RouteKey(*control, widget, static_cast<QKeyEvent&>(*event));
    case QEvent::InputMethod:
      return RouteComposed(*control, widget, static_cast<QInputMethodEvent&>(*event));
    case QEvent::FocusIn: {
      // The model moved the focus itself when the reason is ours (OtherFocusReason); any other
      // arrival is the operator's, or the window system's, and the model follows it.
      const auto reason = static_cast<QFocusEvent&>(*event).reason();
      if (reason != Qt::OtherFocusReason && !control->HasFocus() && control->AcceptsInput()) {
        control->SetFocus();
      }
      return false;
    }
    case QEvent::MouseButtonRelease:
      if (control->Kind() == forms::ControlKind::Label && control->AcceptsInput())
        control->RaiseClick();
      return false;
    case QEvent::MouseButtonDblClick:
      if (control->Kind() != forms::ControlKind::ListBox && control->AcceptsInput()) {
        control->RaiseDblClick();
      }
      return false;
    default:
      return false;
  }
}

// Characters composed by an input method (accents, other scripts) are typed characters too.
bool KeyRouter::RouteComposed(forms::Control& control, QWidget& widget, QInputMethodEvent& event) {
  // Without committed text the event only updates the composition in progress, which the widget
  // shows itself.
  if (synthetic_ || event.commitString().isEmpty()) return false;
  if (!control.AcceptsInput()) return true;
  QString passed;
  for (char32_t ch : event.commitString().toUcs4()) {
    const auto byte = text::UnicodeToAnsi(ch);
    if (!byte) continue;  // the code page cannot hold it
    const int code = control.RaiseKeyPress(*byte);
    // A handler's 0 drops this character alone. Characters the code page lacks were skipped above,
    // so a commit of "a" and a Chinese character leaves "a", which differs from the commit and is
    // sent as a substitute.
    if (code > 0 && code < 256) {
      passed.append(
          QChar(static_cast<char16_t>(text::AnsiToUnicode(static_cast<unsigned char>(code)))));
    }
    // The handler may have disabled the control; the whole commit is then dropped, including
    // characters already passed.
    if (!control.AcceptsInput() || !widget.isEnabled()) return true;
  }
  if (passed == event.commitString()) return false;
  // The composition and the replacement range are carried over, so the substitute edits the same
  // place in the text.
  QInputMethodEvent replaced(event.preeditString(), event.attributes());
  replaced.setCommitString(passed, event.replacementStart(), event.replacementLength());
  // sendEvent runs this filter again before it returns; without the flag the handler would see its
  // own replacement as another key.
  synthetic_ = true;
  QCoreApplication::sendEvent(&widget, &replaced);
  synthetic_ = false;
  return true;
}

bool KeyRouter::RouteKey(forms::Control& control, QWidget& widget, QKeyEvent& event) {
  if (synthetic_) return false;
  const int code = KeyCodeOf(event.key(), event.modifiers(), event.text());
  forms::WindowSystem& system = control.Owner().System();
  // Both Tab cases come before the AcceptsInput test, so the focus can leave a control that takes
  // no input. Returning true keeps Qt from moving the focus a second time.
  if (code == -1) {
    system.TabForward();
    return true;
  }
  if (code == -2) {
    system.TabBackward();
    return true;
  }
  if (code == 0) {
    // No character: navigation keys act on the widget. Refused: text the code page cannot hold,
    // and an Alt+letter that no menu took (the widget would type the letter past KeyPress).
    return !event.text().isEmpty() && event.text()[0].isPrint() &&
           !event.modifiers().testFlag(Qt::ControlModifier);
  }
  if (!control.AcceptsInput()) return true;
  const int passed = control.RaiseKeyPress(code);
  if (passed == 0 || !control.AcceptsInput() || !widget.isEnabled()) return true;
  if (passed == code) return false;
  // The handler replaced the character: the widget receives the replacement instead.
  const QString replacement(
      QChar(static_cast<char16_t>(text::AnsiToUnicode(static_cast<unsigned char>(passed)))));
  int key = Qt::Key_unknown;
  if (passed == forms::kKeyBackspace) key = Qt::Key_Backspace;
  if (passed == forms::kKeyEnter) key = Qt::Key_Return;
  if (passed == forms::kKeyEscape) key = Qt::Key_Escape;
  // For a code below 32 the text is empty and the key alone tells the widget what to do. A
  // printable one works the other way: "a" (97) changed to 65 arrives as Key_unknown with the text
  // "A".
  QKeyEvent replaced(QEvent::KeyPress, key, Qt::NoModifier, passed < 32 ? QString() : replacement);
  synthetic_ = true;
  QCoreApplication::sendEvent(&widget, &replaced);
  synthetic_ = false;
  return true;
}

}  // namespace qtview
