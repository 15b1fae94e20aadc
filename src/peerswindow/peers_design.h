#pragma once
// The Peers window "Pellow Peers" as designed: the table of peers with its status line; the
// menus File (Save Peers As, Close) and View (Filter Log to Peer, then Sort by each column);
// and the timer that brings the figures up to date while the window shows.

#include <array>

#include "capture/peer_texts.h"
#include "platform/forms/window_system.h"

namespace peerswindow {

inline constexpr const char* kPeersCaption = "Pellow Peers";

struct PeersDesign {
  forms::Form& form;
  forms::Table& PeersTbl;
  forms::Label& StatusLbl;
  forms::MenuItem& menuFile;
  forms::MenuItem& menuSaveAs;
  forms::MenuItem& menuClose;
  forms::MenuItem& menuView;
  forms::MenuItem& menuFilterLog;
  std::array<forms::MenuItem*, capture::kPeerColumns> menuSortBy;
  forms::Timer& RefreshTimer;
};

// The figures of a flood change every moment: twice a second is as often as one can read them.
inline constexpr int kPeersRefreshMs = 500;

// The column heads, by capture::PeerColumn.
const char* PeerColumnTitle(capture::PeerColumn column);

// Creates the hidden form at 2880,2880 with a client area of 12000 x 5400 twips.
PeersDesign CreatePeersDesign(forms::WindowSystem& system);

// The table takes the client area above the status line.
void ArrangePeers(const PeersDesign& design);

}  // namespace peerswindow
