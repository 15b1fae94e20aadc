#pragma once
// The traffic log's window "Pellow Log" as designed: the find boxes along the top, the table of
// rows, the selected datagram's hex and text dump, and the status line; the menus File (Open,
// Save As, Close), Edit (Copy, Find, Clear), Capture (Capture All, Rows Kept, Follow Newest) and
// View (Peers, Rates); and the
// timer that brings the rows up to date while the window shows. The window wires the handlers.

#include "platform/forms/window_system.h"

namespace logwindow {

inline constexpr const char* kLogCaption = "Pellow Log";

struct LogDesign {
  forms::Form& form;
  forms::Label& FindLbl;
  forms::TextBox& FindTB;
  forms::CheckBox& HexChk;
  forms::Label& PeerLbl;
  forms::TextBox& PeerTB;
  forms::CheckBox& InChk;
  forms::CheckBox& OutChk;
  // Why the find box's filter cannot be read, under the box; hidden while it can.
  forms::Label& FindProblemLbl;
  forms::Table& RowsTbl;
  forms::TextBox& DumpTB;
  forms::Label& StatusLbl;
  forms::MenuItem& menuFile;
  forms::MenuItem& menuOpen;
  forms::MenuItem& menuSaveAs;
  forms::MenuItem& menuClose;
  forms::MenuItem& menuEdit;
  forms::MenuItem& menuCopy;
  forms::MenuItem& menuFind;
  forms::MenuItem& menuClear;
  forms::MenuItem& menuCapture;
  forms::MenuItem& menuCaptureAll;
  forms::MenuItem& menuRowsKept;
  forms::MenuItem& menuMemoryKept;
  forms::MenuItem& menuFollow;
  forms::MenuItem& menuView;
  forms::MenuItem& menuPeers;
  forms::MenuItem& menuRates;
  forms::Timer& RefreshTimer;
};

// How often the rows, the dump and the status line are brought up to date while the log shows.
inline constexpr int kRefreshMs = 100;

// Creates the hidden form at 2400,2400 with a client area of 11400 x 6600 twips.
LogDesign CreateLogDesign(forms::WindowSystem& system);

// Places the controls in the client area: the find boxes on the top line, the status line at
// the bottom, the dump above it, the table taking the rest.
void ArrangeLog(const LogDesign& design);

}  // namespace logwindow
