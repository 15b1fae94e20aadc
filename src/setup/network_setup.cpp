#include "setup/network_setup.h"

#include <algorithm>

#include "editor/editor_engine.h"
#include "editor/editor_form_builder.h"
#include "placement/window_placement.h"
#include "platform/forms/form.h"
#include "settings/number_text.h"
#include "settings/placement.h"
#include "settings/value_conversions.h"
#include "setup/network_setup_rows.h"
#include "udp/reach_settings.h"

namespace setup {
namespace {

forms::CheckValue CheckFor(bool on) {
  return on ? forms::CheckValue::Checked : forms::CheckValue::Unchecked;
}

// A single-line box still takes a pasted line break, which EX.dat could not hold: the setting
// is what stands before the first CR.
std::string LineText(const forms::TextBox& box) {
  const std::string& text = box.Text();
  // Without a CR, find gives npos and the whole text is kept; "a\r\nb" gives "a".
  return text.substr(0, text.find('\r'));
}

// The width the rows' captions take, with the page's margin after the widest.
forms::Twips RowsWidth(const editor::EditorEngine& engine) {
  constexpr forms::Twips kPageMargin = 120;
  forms::Twips widest = 0;
  for (int i = 0; i < engine.FieldCount(); ++i) {
    const editor::FieldEntry& f = engine.FieldTable()[static_cast<std::size_t>(i)];
    const forms::Twips right =
        f.Kind == editor::KindCheck ? f.BoxLeft + f.FieldWidth : f.LabelLeft + f.LabelWidth;
    widest = std::max(widest, right);
  }
  return widest + kPageMargin;
}

}  // namespace

NetworkSetup::NetworkSetup(settings::ExtraSettings& extra, editor::EditorEngine& engine,
                           settings::Placement& placement, NetworkSetupHost host)
    : extra_(&extra), engine_(&engine), placement_(&placement), host_(std::move(host)) {}

void NetworkSetup::OpenNetworkSetup() {
  // The kind comes first because ShowNetworkSetup ends up in EditorOpen, which applies the
  // placement of the current editor kind.
  placement_->EditorKind = settings::kNetworkSetupKind;
  if (host_.MainDisable) host_.MainDisable();
  BuildNetworkSetupForm();
  ShowNetworkSetup(*extra_);
}

void NetworkSetup::BuildNetworkSetupForm() {
  const std::string inEffect = host_.InEffect ? host_.InEffect() : std::string();
  editor::BuildEditorForm(*engine_, NetworkFields(inEffect), {});
  // The editor form is shared with the other kinds, which leave it at their size: without a
  // size of its own remembered, the network setup shows all its rows and its widest line.
  const settings::PlacementEntry& entry = placement_->Current();
  forms::Form& form = engine_->KDZ_Edit();
  const forms::Twips width =
      entry.EditorWidth > 0 ? form.ScaleWidth() : std::max(form.ScaleWidth(), RowsWidth(*engine_));
  const forms::Twips height =
      entry.EditorHeight > 0 ? form.ScaleHeight() : engine_->PageHeight() + form.FootBandHeight();
  if (width != form.ScaleWidth() || height != form.ScaleHeight()) form.SetClientSize(width, height);
}

void NetworkSetup::ShowNetworkSetup(const settings::ExtraSettings& reach) {
  RowCheckBox(kRowBroadcast).SetValue(CheckFor(reach.Broadcast));
  RowTextBox(kRowGroup).SetText(reach.MulticastGroup);
  RowTextBox(kRowInterface).SetText(reach.MulticastInterface);
  // A TTL of 0 shows as an empty box, which ReadNetworkSetup reads as 0 again, so opening and
  // closing the form makes no change of it.
  RowTextBox(kRowTtl).SetText(settings::NonZeroText(settings::NumberText(reach.MulticastTtl)));
  RowCheckBox(kRowNoLoop).SetValue(CheckFor(reach.MulticastNoLoop));
  RowCheckBox(kRowIpv6).SetValue(CheckFor(reach.Ipv6));
  // The window is shown only after its fields are filled, so it does not come up with half of them
  // set.
  settings::EditorOpen(*placement_, engine_->KDZ_Edit());
  engine_->KDZ_Edit().SetCaption(kNetworkCaption);
  RowCheckBox(kRowBroadcast).SetFocus();
}

settings::ExtraSettings NetworkSetup::ReadNetworkSetup() const {
  // Starting from a copy lets members that have no row keep their values when the result is
  // assigned back as a whole.
  settings::ExtraSettings read = *extra_;
  read.Broadcast = RowChecked(kRowBroadcast);
  read.MulticastGroup = LineText(RowTextBox(kRowGroup));
  read.MulticastInterface = LineText(RowTextBox(kRowInterface));
  read.MulticastTtl = settings::ValLong(RowTextBox(kRowTtl).Text());
  read.MulticastNoLoop = RowChecked(kRowNoLoop);
  read.Ipv6 = RowChecked(kRowIpv6);
  return read;
}

bool NetworkSetup::NetworkSetupChanged(const settings::ExtraSettings& extra) const {
  // Both sides pass through ReachOf before they are compared, so a difference it does not carry
  // over does not count as a change.
  return udp::ReachOf(ReadNetworkSetup()) != udp::ReachOf(extra);
}

void NetworkSetup::ApplyNetworkSetup() {
  if (NetworkSetupChanged(*extra_)) {
    *extra_ = ReadNetworkSetup();
    const settings::FileResult saved = host_.SaveExtra ? host_.SaveExtra() : settings::FileResult();
    // The settings are in memory all the same, for the next UDP start of this run.
    if (!saved.Ok()) {
      engine_->KDZ_Edit().System().MessageBox(saved.Text(), kNetworkSaveFailureTitle,
                                              forms::MessageButtons::Ok,
                                              forms::DefaultButton::First);
    }
  }
  CloseEditor();
}

void NetworkSetup::QuitNetworkSetup() {
  // The question is asked only when something changed, and any answer but Yes leaves the editor
  // open with its fields as they are. Nothing has been written to the settings by then, so
  // abandoning needs no undoing.
  if (NetworkSetupChanged(*extra_) &&
      engine_->KDZ_Edit().System().MessageBox(
          "Abandon Changes to Network Setup?", "Confirm Abandon", forms::MessageButtons::YesNo,
          forms::DefaultButton::First) != forms::MessageResult::Yes) {
    return;
  }
  CloseEditor();
}

// A row number is not a control index: check boxes and text boxes are numbered in separate arrays,
// and the field table translates. The row must be one that holds a check box.
forms::CheckBox& NetworkSetup::RowCheckBox(int row) const {
  return engine_->EditChk()[engine_->FieldTable()[static_cast<size_t>(row)].ControlIndex];
}

forms::TextBox& NetworkSetup::RowTextBox(int row) const {
  return engine_->EditTB()[engine_->FieldTable()[static_cast<size_t>(row)].ControlIndex];
}

bool NetworkSetup::RowChecked(int row) const {
  return RowCheckBox(row).Value() == forms::CheckValue::Checked;
}

// Both ways out of the editor pass through here, which pairs the MainDisable of OpenNetworkSetup
// with a MainEnable.
void NetworkSetup::CloseEditor() {
  settings::EditorClose(*placement_, engine_->KDZ_Edit());
  if (host_.MainEnable) host_.MainEnable();
}

forms::MenuItem& AddNetworkMenuEntry(forms::Form& mainWindow, NetworkSetup& setup) {
  forms::MenuItem& entry = mainWindow.AddMenu("menuNetwork", kNetworkMenuCaption);
  // The handler keeps a reference to setup, which must therefore live as long as the menu entry
  // can be clicked.
  entry.Click = [&setup](int) { setup.OpenNetworkSetup(); };
  return entry;
}

}  // namespace setup
