#pragma once
// The replay's form, "Pellow Replay" (the packets window's Packets > Replay... and its Replay...
// button): the capture file with Browse..., where it goes (To, else the endpoint's peer), how fast
// (Speed, or a Rate in place of the capture's gaps), which datagrams (source and destination
// port), how often (Loop), Start, Stop and Close, a line of progress and a line of what the file
// holds: its frames, those of other ports, and the frames that cannot be replayed by reason.

#include "platform/forms/form.h"
#include "platform/forms/window_system.h"

namespace packetsui {

inline constexpr const char* kReplayCaption = "Pellow Replay";
// How often a replay looks for what is due: a capture's gaps are often below a millisecond, so
// the ticks come as often as the view's timers can give them (its progress line is refreshed
// only every kReplayProgressMs).
inline constexpr int kReplayTickMs = 1;
inline constexpr int kReplayProgressMs = 100;

struct ReplayDesign {
  forms::Form& form;
  forms::Label& fileLbl;
  forms::TextBox& fileTB;
  forms::CommandButton& browseCmd;
  forms::Label& toLbl;
  forms::TextBox& toTB;
  forms::Label& speedLbl;
  forms::TextBox& speedTB;
  forms::Label& rateLbl;
  forms::TextBox& rateTB;
  forms::Label& sourcePortLbl;
  forms::TextBox& sourcePortTB;
  forms::Label& destinationPortLbl;
  forms::TextBox& destinationPortTB;
  forms::Label& loopLbl;
  forms::TextBox& loopTB;
  forms::CommandButton& startCmd;
  forms::CommandButton& stopCmd;
  forms::CommandButton& closeCmd;
  forms::Label& progressLbl;
  forms::Label& countsLbl;
  forms::Timer& replayTimer;
};

ReplayDesign CreateReplayDesign(forms::WindowSystem& system);
// Fits the controls to the form's width: the file box and the two lines take what is left.
void ArrangeReplay(const ReplayDesign& design);

}  // namespace packetsui
