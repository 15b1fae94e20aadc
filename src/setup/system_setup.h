#pragma once
// The system setup editor: the seven UDP settings as a record of the editor form. Opening it
// disables the main window and shows the settings in the form; Save stores changed settings in
// SD.dat and restarts the UDP endpoint with them; Quit closes it, asking first when the form
// holds changes. The program's settings record is the reference for every change test: the
// editor keeps no copy of its own.

#include <functional>
#include <string>
#include <vector>

#include "udp/udp_settings.h"

namespace editor {
class EditorEngine;
}
namespace forms {
class CheckBox;
class TextBox;
}  // namespace forms
namespace settings {
struct Placement;
}

namespace setup {

inline constexpr const char* kSaveFailureTitle = "Save System Setup";

// What the system setup needs from the program around it.
struct SetupHost {
  std::function<void()> MainDisable;
  std::function<void()> MainEnable;  // enables and shows the main window again
  // SD.dat; asked at the time of writing, since start-up fixes the paths after the setup is made.
  std::function<std::string()> SystemFilePath;
  // Ends the use of Winsock, releasing the endpoint's socket.
  std::function<void()> StopEndpoint;
  // Starts the endpoint from the settings record and shows its status ("Ready" or why it failed)
  // with the new parameters on the main window.
  std::function<void()> RestartEndpoint;
};

class SystemSetup {
 public:
  // `settings` is the program's settings record; `engine` is the editor form; `placement` holds
  // the editor kind and the remembered place of the form; `host` gives the main window, the
  // settings file's path and the endpoint's restart.
  SystemSetup(udp::UdpSettings& settings, editor::EditorEngine& engine,
              settings::Placement& placement, SetupHost host);
  SystemSetup(const SystemSetup&) = delete;
  SystemSetup& operator=(const SystemSetup&) = delete;

  // Makes the system setup the active editor kind, disables the main window, builds the form and
  // shows the program's settings in it. `captions` are extra actions in place of Save and Quit;
  // the main window passes none.
  void OpenSystemSetup(const std::vector<std::string>& captions = {});

  // Builds the nine fields and the actions on the editor form: Save and Quit for an empty list,
  // else one action per caption, in list order.
  void BuildSystemSetupForm(const std::vector<std::string>& captions);

  // Puts the settings into the fields, shows the form at its remembered place with the caption
  // "Editing System Setup" and focuses the "UDP Enabled" box.
  void ShowSystemSetup(const udp::UdpSettings& settings);

  // The settings as the form shows them now: a box counts as on only when checked (a greyed box
  // is off), the addresses as typed up to a pasted CR (which SD.dat could not hold), the numbers
  // read with ValLong.
  udp::UdpSettings ReadSystemSetup() const;

  // Whether the form differs from the settings: flags by their truth, texts exactly (letter case
  // and blanks count), numbers after reading the box, so "012" is no change from 12 and an empty
  // box none from 0.
  bool SystemSetupChanged(const udp::UdpSettings& settings) const;

  // Save: with changes, ends the use of Winsock, takes the form into the settings record, writes
  // SD.dat, restarts the endpoint and shows its status ("Ready" or why it failed) with the new
  // parameters on the main window; a settings file that could not be written is told in a
  // message box titled kSaveFailureTitle. Always closes the form and enables the main window.
  void ApplySystemSetup();

  // Quit: closes the form and enables the main window when nothing changed or the operator lets
  // the changes go; otherwise leaves everything as it is.
  void QuitSystemSetup();

  // Asks "Abandon Changes to System Setup?" under "Confirm Abandon" (Yes, No; Yes the default).
  // True for Yes.
  bool ConfirmAbandonSetup();

 private:
  forms::CheckBox& RowCheckBox(int row) const;
  forms::TextBox& RowTextBox(int row) const;
  bool RowChecked(int row) const;
  void CloseEditor();

  udp::UdpSettings* settings_;
  editor::EditorEngine* engine_;
  settings::Placement* placement_;
  SetupHost host_;
};

}  // namespace setup
