#pragma once
// The packets window "Pellow Packets" (the main window's Packets entry, Alt+P): the saved packets
// of PK.dat in a table, each sent once with Enter (or Packets > Send), or again and again at a
// rate or bitrate from the endpoint's own socket with Start and Stop (Ctrl+R), so that its
// answers come back to the program and every datagram shows in the log. New, Edit and Duplicate
// open the packet in the record editor; Delete asks first.
//
// PK.dat is read when the window first opens and written (beside the file, then renamed over it)
// when the window is closed after a change, and at exit; without the window opened nothing is
// read or written. The window's place is kept in KDZui.dat under PK once it has been shown.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "packets/pacer.h"
#include "packets/rate_sender.h"
#include "packets/saved_packet.h"
#include "packetsui/packets_design.h"
#include "packetsui/replay_window.h"
#include "settings/file_result.h"
#include "udp/net_address.h"

namespace editor {
class EditorEngine;
}
namespace session {
class Traffic;
}
namespace settings {
struct Placement;
}
namespace udp {
class UdpEndpoint;
}  // namespace udp

namespace packetsui {

// What the window needs from the program around it.
struct PacketsHost {
  session::Traffic* traffic = nullptr;
  const udp::UdpEndpoint* endpoint = nullptr;
  // The path of PK.dat, the settings folder made first when it is missing.
  std::function<std::string()> packetsPath;
  // What the main window's Send box holds: sent at the rate while the table is empty.
  std::function<std::string()> sendBoxText;
  std::function<std::int64_t()> steadyNs;
  std::function<std::int64_t()> wallNs;
};

// The record editor's kind name for a packet (its place lines are "PE_EH", ...).
inline constexpr const char* kPacketEditorCaption = "Pellow Packet";

class PacketsWindow {
 public:
  PacketsWindow(forms::WindowSystem& system, editor::EditorEngine& engine,
                settings::Placement& placement, PacketsHost host);
  ~PacketsWindow();
  PacketsWindow(const PacketsWindow&) = delete;
  PacketsWindow& operator=(const PacketsWindow&) = delete;

  forms::Form& Form() const { return design_.form; }
  const PacketsDesign& Design() const { return design_; }
  const packets::PacketList& Packets() const { return list_; }

  // Shows the window (reading PK.dat the first time), at its remembered place.
  void Open();
  // Stops a sending, hides the window (remembering its place) and writes PK.dat after a change.
  void Close();
  // At exit: the place of a window still open, and PK.dat after a change.
  void RememberPlace();
  settings::FileResult SaveIfChanged();

  // Adds "&Packets" to the main window's menu bar (Alt+P opens the window).
  forms::MenuItem& AddMenuEntry(forms::Form& mainWindow);

  // --- Commands --------------------------------------------------------------------------------
  void SendSelected();  // once, {seq} 1
  void StartOrStop();
  void Start();
  void Stop();
  void NewPacket();
  void EditPacket();
  void DuplicatePacket();
  void DeletePacket();
  // Packets > Replay...: opens the replay window, which sends a capture's datagrams from the
  // same socket (one sending at a time: the rate's, or the replay's).
  void Replay();
  ReplayWindow& Replayer() { return replay_; }
  bool Sending() const { return sender_ != nullptr || replay_.Replaying(); }

  // --- The record editor's words (kind 3): Save and Quit ---------------------------------------
  void SavePacket();
  void QuitPacket();

 private:
  class Rows;
  class EndpointPort;
  void Wire();
  void Refresh(int selectRow);
  int Selected() const;
  void OpenEditor(int row, const packets::SavedPacket& packet);
  packets::SavedPacket ReadEditor() const;
  void CloseEditor();
  void Tell(const std::string& text);
  void Tick();
  // Where a packet goes: its To, or the endpoint's peer; nothing (with the reason told) when
  // neither is an address to send to.
  std::optional<udp::NetAddress> TargetOf(const packets::SavedPacket* packet);

  PacketsDesign design_;
  editor::EditorEngine* engine_;
  settings::Placement* placement_;
  PacketsHost host_;
  std::unique_ptr<Rows> rows_;
  packets::PacketList list_;
  bool loaded_ = false;
  bool changed_ = false;
  bool shownOnce_ = false;
  int editing_ = -1;  // the row the editor holds; -1 for a new packet
  packets::SavedPacket editedFrom_;
  std::unique_ptr<EndpointPort> port_;
  std::unique_ptr<packets::RateSender> sender_;
  ReplayWindow replay_;
  void EndSending(const std::string& how);
  std::string failureNote_;
};

}  // namespace packetsui
