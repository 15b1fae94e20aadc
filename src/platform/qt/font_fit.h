#pragma once
// A control's font at the size the model asks for, or smaller where the lines of that size are
// too tall for the control: the control keeps the measures of its design, and its text shrinks
// into them. Fonts differ from machine to machine in how tall a line of the same point size is.

#include <QFont>

class QWidget;

namespace qtview {

// `wanted` as it is when the widget's text fits its room at that size; otherwise the same font at
// the largest pixel size at which it does, down to a floor below which a text that does not fit
// keeps its size (it is cut as it would be anyway, not made unreadable). Labels, buttons, check
// boxes and single-line boxes are fitted; other widgets keep `wanted`.
QFont FittedFont(const QWidget& widget, const QFont& wanted);

// Whether the widget's text fits its room in `font` (a widget that is not fitted always does).
bool TextFits(const QWidget& widget, const QFont& font);

}  // namespace qtview
