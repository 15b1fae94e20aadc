#include "setup/system_setup.h"

#include "editor/editor_engine.h"
#include "editor/editor_form_builder.h"
#include "placement/window_placement.h"
#include "settings/flags.h"
#include "settings/number_text.h"
#include "settings/placement.h"
#include "settings/value_conversions.h"
#include "setup/system_setup_rows.h"

namespace setup {
namespace {

// A nonzero flag checks the box, the same truth test that SystemSetupChanged applies, so a flag of
// 1 or of -1 shown and left alone counts as no change.
forms::CheckValue CheckFor(int16_t flag) {
  return flag != 0 ? forms::CheckValue::Checked : forms::CheckValue::Unchecked;
}

// The text must read back through ValLong as the same value, or an untouched form would count as
// changed.
std::string NumberBoxText(int32_t value) {
  return settings::NonZeroText(settings::NumberText(value));
}

// A single-line box still takes a pasted line break. A settings line ends at CR, so the rest
// would come back from SD.dat as lines of their own, settings included ("UDPSERVER"); the
// address is what stands before the first CR.
std::string AddressText(const forms::TextBox& box) {
  const std::string& text = box.Text();
  return text.substr(0, text.find('\r'));
}

}  // namespace

// Settings, engine and placement are kept as pointers, so they must outlive this object; the
// host's callbacks are moved in.
SystemSetup::SystemSetup(udp::UdpSettings& settings, editor::EditorEngine& engine,
                         settings::Placement& placement, SetupHost host)
    : settings_(&settings), engine_(&engine), placement_(&placement), host_(std::move(host)) {}

void SystemSetup::OpenSystemSetup(const std::vector<std::string>& captions) {
  placement_->EditorKind = settings::kSystemSetupKind;
  // Host callbacks may be left empty; calling an empty std::function throws, hence the test before
  // each call.
  if (host_.MainDisable) host_.MainDisable();
  BuildSystemSetupForm(captions);
  // Must follow the build, since the rows it fills exist only from then on.
  ShowSystemSetup(*settings_);
}

void SystemSetup::BuildSystemSetupForm(const std::vector<std::string>& captions) {
  editor::BuildEditorForm(*engine_, SetupFields(), captions);
}

void SystemSetup::ShowSystemSetup(const udp::UdpSettings& settings) {
  RowCheckBox(kRowUdpEnabled).SetValue(CheckFor(settings.UdpEnabled));
  RowCheckBox(kRowUdpServer).SetValue(CheckFor(settings.UdpServer));
  RowTextBox(kRowMyIp).SetText(settings.MyIp);
  RowTextBox(kRowExtIp).SetText(settings.ExtIp);
  RowTextBox(kRowPort).SetText(NumberBoxText(settings.Port));
  RowTextBox(kRowTxInterval).SetText(NumberBoxText(settings.TxInterval));
  RowCheckBox(kRowTxAutoMsg).SetValue(CheckFor(settings.TxAutoMsg));
  // The boxes are filled before the form opens, so it appears with its values; the focus is set
  // last, on a form already open.
  settings::EditorOpen(*placement_, engine_->KDZ_Edit());
  engine_->KDZ_Edit().SetCaption("Editing System Setup");
  RowCheckBox(kRowUdpEnabled).SetFocus();
}

udp::UdpSettings SystemSetup::ReadSystemSetup() const {
  udp::UdpSettings read;
  read.UdpEnabled = settings::FlagOf(RowChecked(kRowUdpEnabled));
  read.UdpServer = settings::FlagOf(RowChecked(kRowUdpServer));
  read.MyIp = AddressText(RowTextBox(kRowMyIp));
  read.ExtIp = AddressText(RowTextBox(kRowExtIp));
  read.Port = settings::ValLong(RowTextBox(kRowPort).Text());
  read.TxInterval = settings::ValLong(RowTextBox(kRowTxInterval).Text());
  read.TxAutoMsg = settings::FlagOf(RowChecked(kRowTxAutoMsg));
  return read;
}

// Reads each field in the same way as ReadSystemSetup. A setting added to one must be added to the
// other, or its edits are either lost without a question or never saved.
bool SystemSetup::SystemSetupChanged(const udp::UdpSettings& settings) const {
  if ((settings.UdpEnabled != 0) != RowChecked(kRowUdpEnabled)) return true;
  if ((settings.UdpServer != 0) != RowChecked(kRowUdpServer)) return true;
  if (settings.MyIp != AddressText(RowTextBox(kRowMyIp))) return true;
  if (settings.ExtIp != AddressText(RowTextBox(kRowExtIp))) return true;
  if (settings.Port != settings::ValLong(RowTextBox(kRowPort).Text())) return true;
  if (settings.TxInterval != settings::ValLong(RowTextBox(kRowTxInterval).Text())) return true;
  return (settings.TxAutoMsg != 0) != RowChecked(kRowTxAutoMsg);
}

void SystemSetup::ApplySystemSetup() {
  udp::UdpSettings& settings = *settings_;
  if (SystemSetupChanged(settings)) {
    if (host_.StopEndpoint) host_.StopEndpoint();
    settings = ReadSystemSetup();
    const settings::FileResult saved =
        udp::SaveUdpSettings(host_.SystemFilePath ? host_.SystemFilePath() : "", settings);
    // The operator sees on the main window whether the new settings took, or why not.
    if (host_.RestartEndpoint) host_.RestartEndpoint();
    // The new settings are in use all the same, but the next start would not have them.
    if (!saved.Ok()) {
      engine_->KDZ_Edit().System().MessageBox(
          saved.Text(), kSaveFailureTitle, forms::MessageButtons::Ok, forms::DefaultButton::First);
    }
  }
  CloseEditor();
}

void SystemSetup::QuitSystemSetup() {
  // The question is put only when something changed; a No leaves the form open with its edits.
  if (!SystemSetupChanged(*settings_) || ConfirmAbandonSetup()) CloseEditor();
}

bool SystemSetup::ConfirmAbandonSetup() {
  return engine_->KDZ_Edit().System().MessageBox(
             "Abandon Changes to System Setup?", "Confirm Abandon", forms::MessageButtons::YesNo,
             forms::DefaultButton::First) == forms::MessageResult::Yes;
}

// A row number is no index into the control array: row 3 is the first text row, for instance. The
// field table translates it to ControlIndex. The row must be a check row, which is not tested
// here.
forms::CheckBox& SystemSetup::RowCheckBox(int row) const {
  return engine_->EditChk()[engine_->FieldTable()[static_cast<size_t>(row)].ControlIndex];
}

forms::TextBox& SystemSetup::RowTextBox(int row) const {
  return engine_->EditTB()[engine_->FieldTable()[static_cast<size_t>(row)].ControlIndex];
}

bool SystemSetup::RowChecked(int row) const {
  return RowCheckBox(row).Value() == forms::CheckValue::Checked;
}

// The form closes before the main window is enabled, so the operator never has both to work with.
void SystemSetup::CloseEditor() {
  settings::EditorClose(*placement_, engine_->KDZ_Edit());
  if (host_.MainEnable) host_.MainEnable();
}

}  // namespace setup
