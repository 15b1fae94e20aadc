/*
 * Gives the widget the model's name for its control, and leaves a widget that already has it
 * untouched.
 */
#include "platform/qt/accessible_names.h"

#include "platform/forms/accessible_name.h"
#include "platform/qt/qt_text.h"

namespace qtview {

void ShowAccessibleName(const forms::Control& control, QWidget& widget) {
  const QString name = LabelText(forms::AccessibleNameOf(control));
  if (widget.accessibleName() != name) widget.setAccessibleName(name);
}

}  // namespace qtview
