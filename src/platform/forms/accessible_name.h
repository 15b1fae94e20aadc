#pragma once
// What assistive technology (a screen reader) calls each control, from the model alone.

#include <string>
#include <string_view>

#include "platform/forms/control.h"

namespace forms {

// A caption as a check box, button or menu shows it, where "&" marks the access key that it
// underlines: "&&" gives one "&", any other "&" is dropped ("Se&ts" gives "Sets").
std::string CaptionAsShown(std::string_view caption);

// The control that `label` names (the first of its form LabelledBy it), or nothing.
Control* LabelledControl(const Control& label);

// The name the control has been given (Control::AccessibleName), when it has one. Otherwise a
// label: its caption as it stands (labels show "&" as it is), as shown when it takes its access
// key (Label::UseMnemonic); a check box or button: its
// caption as shown; a text box, list box, table or scroll bar: the caption name of the label, check
// box or button that labels it (LabelledBy), or, when none does, the caption of its window, so that
// it is never nameless. Blanks at either end, which only pad a caption, are left out.
std::string AccessibleNameOf(const Control& control);

}  // namespace forms
