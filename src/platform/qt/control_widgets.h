#pragma once
// One Qt widget per control of the model: creation with the wiring of the operator's actions
// back into the model, and the mirroring of one changed property.

#include <QWidget>

#include "platform/forms/controls.h"
#include "platform/qt/metrics.h"

namespace qtview {

// The widget for `control`, a child of `parent`, showing every property of the control.
QWidget* CreateControlWidget(forms::Control& control, QWidget* parent, const Metrics& metrics);

// Brings one property of the widget in line with the model. Signals of the widget stay silent
// meanwhile, so the model does not hear its own change back.
void ApplyControlProperty(forms::Control& control, QWidget& widget, forms::Property property,
                          const Metrics& metrics);

}  // namespace qtview
