#pragma once
// Where the action words of the editor form go: to the procedures of the editor kind in use.
// Words are compared exactly, letter case included ("save" is not "Save").
//
//   kind 0, the system setup:  "Save" ApplySystemSetup, "Quit" QuitSystemSetup, else NoAction
//   kind 1, the sets:          "Save", "Quit", "Delete" to the set editor, else NoAction
//   kind 2, the network setup: "Save" and "Quit" to the network setup, else NoAction
//   kind 3, a saved packet:    "Save" and "Quit" to the packets window, else NoAction
//   any other kind:            nothing

#include <functional>
#include <string>

namespace settings {
struct Placement;
}

namespace setup {

class SystemSetup;

// Takes a word that no editor handles, such as an extra action of the system setup, and does
// nothing with it.
void NoAction(const std::string& word);

// The set editor's procedures. One left empty takes its word like NoAction.
struct SetEditorActions {
  std::function<void()> SaveSet;
  std::function<void()> QuitSet;
  std::function<void()> DeleteSet;
};

// The network setup's procedures. One left empty takes its word like NoAction.
struct NetworkSetupActions {
  std::function<void()> ApplyNetworkSetup;
  std::function<void()> QuitNetworkSetup;
};

// The packet editor's procedures. One left empty takes its word like NoAction.
struct PacketEditorActions {
  std::function<void()> SavePacket;
  std::function<void()> QuitPacket;
};

class EditorActionRouter {
 public:
  // The editor kind in use is read from `placement` at every word.
  EditorActionRouter(const settings::Placement& placement, SystemSetup& systemSetup);
  EditorActionRouter(const EditorActionRouter&) = delete;
  EditorActionRouter& operator=(const EditorActionRouter&) = delete;

  // The editor form's action handler: the menu item's caption without "&", or "Quit" for Esc
  // and for closing the window.
  void EditorAction(const std::string& word);

  // Plugs in the set editor; until then its words do nothing.
  void PlugSetEditor(SetEditorActions actions) { setEditor_ = std::move(actions); }
  // Plugs in the network setup; until then its words do nothing.
  void PlugNetworkSetup(NetworkSetupActions actions) { networkSetup_ = std::move(actions); }
  // Plugs in the packet editor; until then its words do nothing.
  void PlugPacketEditor(PacketEditorActions actions) { packetEditor_ = std::move(actions); }

 private:
  const settings::Placement* placement_;
  SystemSetup* systemSetup_;
  SetEditorActions setEditor_;
  NetworkSetupActions networkSetup_;
  PacketEditorActions packetEditor_;
};

}  // namespace setup
