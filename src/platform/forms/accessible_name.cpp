#include "platform/forms/accessible_name.h"

#include <optional>

#include "platform/forms/controls.h"
#include "platform/forms/form.h"

namespace forms {

namespace {

// The name a control takes from a caption of its own (a plot's says what it shows); none for
// boxes, lists and scroll bars.
std::optional<std::string> CaptionName(const Control& control) {
  switch (control.Kind()) {
    case ControlKind::Label: {
      const auto& label = static_cast<const Label&>(control);
      return label.UseMnemonic() ? CaptionAsShown(label.Caption()) : label.Caption();
    }
    case ControlKind::CheckBox:
      return CaptionAsShown(static_cast<const CheckBox&>(control).Caption());
    case ControlKind::CommandButton:
      return CaptionAsShown(static_cast<const CommandButton&>(control).Caption());
    case ControlKind::Plot:
      return static_cast<const Plot&>(control).Caption();
    case ControlKind::TextBox:
    case ControlKind::ScrollBar:
    case ControlKind::ListBox:
    case ControlKind::Table:
      break;
  }
  return std::nullopt;
}

// Blanks at either end only pad a caption on screen ("My IP:   " lines up with "Other IP:").
std::string WithoutPadding(const std::string& caption) {
  const std::size_t first = caption.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return caption.substr(first, caption.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string CaptionAsShown(std::string_view caption) {
  std::string shown;
  shown.reserve(caption.size());
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      shown += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
      shown += '&';
      ++i;
    }
  }
  return shown;
}

Control* LabelledControl(const Control& label) {
  for (const auto& control : label.Owner().Controls()) {
    if (control->LabelledBy() == &label) return control.get();
  }
  return nullptr;
}

std::string AccessibleNameOf(const Control& control) {
  if (!control.AccessibleName().empty()) return control.AccessibleName();
  if (auto own = CaptionName(control)) return WithoutPadding(*own);
  // Only a caption names: a box given another box as its label falls back to its window.
  if (const Control* label = control.LabelledBy()) {
    if (auto named = CaptionName(*label)) return WithoutPadding(*named);
  }
  return WithoutPadding(control.Owner().Caption());
}

}  // namespace forms
