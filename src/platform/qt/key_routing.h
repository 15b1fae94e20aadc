#pragma once
// The operator's keys, focus moves and clicks on a control's widget, routed through the model
// before the widget may act on them.

#include <QObject>

class QInputMethodEvent;
class QKeyEvent;
class QWidget;

#include "platform/forms/control.h"

namespace qtview {

// Character codes as the model's KeyPress sees them: printable characters as their Windows-1252
// byte, Backspace 8, Enter 13, Esc 27, Ctrl+letter 1 to 26 (copy, paste and cut are 3, 22, 24).
// 0 for a key that is no character (arrows, function keys) and for a character the code page
// cannot hold; -1 for Tab and -2 for Shift+Tab, which move the focus in the model's tab order.
int KeyCodeOf(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);

class KeyRouter : public QObject {
 public:
  explicit KeyRouter(QObject* parent) : QObject(parent) {}
  // Routes the widget's events to `control`.
  void Attach(forms::Control& control, QWidget& widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool RouteKey(forms::Control& control, QWidget& widget, QKeyEvent& event);
  bool RouteComposed(forms::Control& control, QWidget& widget, QInputMethodEvent& event);
  bool synthetic_ = false;  // a replaced character being handed to the widget
};

}  // namespace qtview
