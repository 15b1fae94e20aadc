#pragma once
// The network setup: the endpoint's reach settings (broadcast, the multicast group and how its
// datagrams go, IPv6) as a record of the editor form, in a window titled "Pellow Network" that
// the main window's Network entry opens. It works as the system setup does: Save stores changed
// settings in EX.dat, Quit asks first when the form holds changes. The endpoint takes them at its
// next start (a Save of the system setup, or the next start of the program).

#include <functional>
#include <string>

#include "settings/extra_settings.h"
#include "settings/file_result.h"

namespace editor {
class EditorEngine;
}
namespace forms {
class CheckBox;
class Form;
class MenuItem;
class TextBox;
}  // namespace forms
namespace settings {
struct Placement;
}

namespace setup {

inline constexpr const char* kNetworkCaption = "Pellow Network";
inline constexpr const char* kNetworkMenuCaption = "&Network";
inline constexpr const char* kNetworkSaveFailureTitle = "Save Network Setup";

// What the network setup needs from the program around it.
struct NetworkSetupHost {
  std::function<void()> MainDisable;
  std::function<void()> MainEnable;  // enables and shows the main window again
  // Writes the program's EX.dat record to its file.
  std::function<settings::FileResult()> SaveExtra;
  // What the running endpoint has in effect, as the form's last line says it (InEffectText).
  std::function<std::string()> InEffect;
};

class NetworkSetup {
 public:
  // `extra` is the program's EX.dat record, whose reach settings are the reference for every
  // change test (its other settings are left as they are); `engine` is the editor form;
  // `placement` holds the editor kind and the form's remembered place.
  NetworkSetup(settings::ExtraSettings& extra, editor::EditorEngine& engine,
               settings::Placement& placement, NetworkSetupHost host);
  NetworkSetup(const NetworkSetup&) = delete;
  NetworkSetup& operator=(const NetworkSetup&) = delete;

  // Makes the network setup the active editor kind, disables the main window, builds the form
  // and shows the program's settings in it, at the form's remembered place, its first box
  // focused. Without a remembered size the form opens large enough to show all its rows.
  void OpenNetworkSetup();

  // The record with the reach settings as the form shows them now: a box counts as on only when
  // checked, the texts as typed up to a pasted CR, the TTL read with ValLong.
  settings::ExtraSettings ReadNetworkSetup() const;

  // Whether the form's reach settings differ from the record's, in the manner of the system
  // setup.
  bool NetworkSetupChanged(const settings::ExtraSettings& extra) const;

  // Save: with changes, takes the form into the record and writes EX.dat (a file that could not
  // be written is told in a message box titled kNetworkSaveFailureTitle). Always closes the
  // form and enables the main window.
  void ApplyNetworkSetup();

  // Quit: closes the form when nothing changed or the operator lets the changes go ("Abandon
  // Changes to Network Setup?" under "Confirm Abandon"); otherwise leaves everything as it is.
  void QuitNetworkSetup();

 private:
  void BuildNetworkSetupForm();
  void ShowNetworkSetup(const settings::ExtraSettings& extra);
  forms::CheckBox& RowCheckBox(int row) const;
  forms::TextBox& RowTextBox(int row) const;
  bool RowChecked(int row) const;
  void CloseEditor();

  settings::ExtraSettings* extra_;
  editor::EditorEngine* engine_;
  settings::Placement* placement_;
  NetworkSetupHost host_;
};

// Adds "&Network" to the main window's menu bar as an entry without items, so that choosing it
// (Alt+N) opens the network setup. Returns the entry.
forms::MenuItem& AddNetworkMenuEntry(forms::Form& mainWindow, NetworkSetup& setup);

}  // namespace setup
