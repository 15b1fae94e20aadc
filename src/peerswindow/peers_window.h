#pragma once
// The Peers window "Pellow Peers": every peer the log has counted, a row each with the figures
// of capture::PeerStatistics, sorted by any column (a click on its head, or View > Sort by;
// the same column again turns the order round), kept up to date twice a second while it shows.
// Enter on a peer (or View > Filter Log to Peer) filters the log window to it; File > Save Peers
// As writes the rows as CSV in the order shown. Esc closes it.
//
// The program's own Peers window keeps its place in KDZui.dat once shown, as the log does; the
// Peers window of a capture file opened in a log window of its own is placed by that window and
// not remembered.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/peer_statistics.h"
#include "peerswindow/peer_rows.h"
#include "peerswindow/peers_design.h"
#include "placement/tool_window_place.h"
#include "platform/forms/window_system.h"
#include "platform/text/regional.h"
#include "settings/placement.h"

namespace peerswindow {

struct PeersHost {
  // Nanoseconds since 1970 UTC: the rates now are over the second before it (none: the newest
  // datagram's time).
  std::function<std::int64_t()> Now = {};
  // The folder Save As starts in (none: the working folder).
  std::function<std::string()> SaveFolder = {};
  // Shows the log's rows of this peer only ("10.0.0.1:5000", "[::1]:5000").
  std::function<void(const std::string& peer)> FilterLog;
};

inline constexpr const char* kSavePeersTitle = "Save Peers";

class PeersWindow {
 public:
  // remembered: the tool window whose place it keeps in the placement; nothing for a window
  // that is placed by its opener and not remembered.
  PeersWindow(forms::WindowSystem& system, const capture::PeerStatistics& peers,
              settings::Placement& placement, std::optional<settings::ToolWindow> remembered,
              text::RegionalSettings regional, PeersHost host);
  PeersWindow(const PeersWindow&) = delete;
  PeersWindow& operator=(const PeersWindow&) = delete;

  const PeersDesign& Design() const { return design_; }
  forms::Form& Form() const { return design_.form; }
  forms::Table& Table() const { return design_.PeersTbl; }
  const PeerRows& Rows() const { return rows_; }

  void Open();
  void Close();
  void RememberPlace();

  void Refresh();
  // A click on a column's head: sorted by it, descending for figures and ascending for the peer
  // and the times; the same column again turns the order round.
  void SortBy(capture::PeerColumn column);
  void FilterLogToSelected();
  void SaveAs();

 private:
  void Wire();
  void ShowSort();
  bool TakeEscape(int& keyAscii);

  forms::WindowSystem* system_;
  const capture::PeerStatistics* peers_;
  settings::ToolWindowPlace place_;
  text::RegionalSettings regional_;
  PeersHost host_;
  PeersDesign design_;
  PeerRows rows_;
};

}  // namespace peerswindow
