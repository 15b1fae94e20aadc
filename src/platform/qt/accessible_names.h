#pragma once
// The names that assistive technology reads off the controls' widgets, taken from the model.
// The roles are Qt's own for each kind of widget (static text, editable text, check box, button,
// scroll bar, list).

#include <QWidget>

#include "platform/forms/control.h"

namespace qtview {

// Sets the widget's accessible name to the model's name of the control (forms::AccessibleNameOf)
// when it differs, line breaks as a label shows them.
void ShowAccessibleName(const forms::Control& control, QWidget& widget);

}  // namespace qtview
