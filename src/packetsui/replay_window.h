#pragma once
// The replay window "Pellow Replay" (the packets window's Packets > Replay... and Replay...
// button): a capture file's UDP payloads sent from the endpoint's own socket, so that the answers
// come back to the program and every datagram shows in the log, to the To box's address (else
// the endpoint's peer) at the capture's gaps divided by Speed, or at a Rate; only those from or
// to the ports given; Loop times (0: until stopped). Its lines show the progress (sent, failed,
// the rate now, the loop and how far) and what the file holds that is not replayed: the frames
// of other ports, and those that cannot be, by reason (not UDP, fragments, truncated).
//
// Its place is kept in KDZui.dat under RP once it has been shown; the boxes are kept while the
// program runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "packets/datagram_port.h"
#include "packets/replayer.h"
#include "packetsui/replay_design.h"
#include "placement/tool_window_place.h"
#include "udp/net_address.h"

namespace packetsui {

// What the replay needs from the program around it.
struct ReplayHost {
  // The endpoint's peer; nothing, with the reason in fault, while it has none.
  std::function<std::optional<udp::NetAddress>(std::string& fault)> peer;
  // The endpoint's socket as a port sending to an address.
  std::function<std::unique_ptr<packets::DatagramPort>(const udp::NetAddress& to)> openPort;
  // True while the endpoint sends at a rate for the packets window: one sending at a time.
  std::function<bool()> othersSending;
  std::function<std::int64_t()> steadyNs;
  // Told when a replay starts (true) and when it ends (false).
  std::function<void(bool replaying)> onReplaying;
};

class ReplayWindow {
 public:
  ReplayWindow(forms::WindowSystem& system, settings::Placement& placement, ReplayHost host);
  ~ReplayWindow();
  ReplayWindow(const ReplayWindow&) = delete;
  ReplayWindow& operator=(const ReplayWindow&) = delete;

  forms::Form& Form() const { return design_.form; }
  const ReplayDesign& Design() const { return design_; }

  // Shows the window at its remembered place (brought to the front when it is open), the focus
  // in the File box.
  void Open();
  // Ends a replay, hides the window and remembers its place.
  void Close();
  // At exit: the place of the window still open.
  void RememberPlace();

  // --- Commands --------------------------------------------------------------------------------
  // The open-file box; the file chosen goes into the File box.
  void Browse();
  // Reads the boxes and the file, shows what the file holds and starts the replay; tells why
  // when a box or the file does not read, and nothing starts.
  void Start();
  void Stop();
  bool Replaying() const { return replayer_ != nullptr; }

 private:
  void Wire();
  void Tick();
  void End(const std::string& how);
  // Whether the keyboard is on that control of this window (which is then the active one).
  bool FocusedHere(const forms::Control& control) const;
  void Progress(const std::string& text) { design_.progressLbl.SetCaption(text); }
  // "12 frames in x.pcap: 7 to replay, 1 of other ports, 3 frames skipped (not UDP 1, ...)".
  std::string CountsText() const;

  ReplayDesign design_;
  settings::ToolWindowPlace place_;
  ReplayHost host_;
  std::unique_ptr<packets::Replayer> replayer_;
  std::unique_ptr<packets::DatagramPort> port_;
  packets::ReplayOptions options_;
  udp::NetAddress target_;
  std::string failureNote_;
  std::int64_t progressNs_ = 0;  // when the progress line was last written; 0: not yet
};

}  // namespace packetsui
