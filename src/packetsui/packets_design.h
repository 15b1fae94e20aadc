#pragma once
// The packets window's form, "Pellow Packets": the table of saved packets (Name, To, Data,
// Repeat, Count), the rate boxes below it (Rate, Bitrate, Count, Duration) with Start and Stop,
// Replay... (which opens the replay window), the live line, and the Packets menu.

#include "platform/forms/form.h"
#include "platform/forms/window_system.h"

namespace packetsui {

inline constexpr const char* kPacketsCaption = "Pellow Packets";
inline constexpr const char* kPacketsMenuCaption = "&Packets";
// How often a sending at a rate looks for what is due, and the live line is refreshed.
inline constexpr int kSendTickMs = 10;

struct PacketsDesign {
  forms::Form& form;
  forms::Table& table;
  forms::Label& rateLbl;
  forms::TextBox& rateTB;
  forms::Label& bitrateLbl;
  forms::TextBox& bitrateTB;
  forms::Label& countLbl;
  forms::TextBox& countTB;
  forms::Label& durationLbl;
  forms::TextBox& durationTB;
  forms::CommandButton& startCmd;
  forms::CommandButton& stopCmd;
  forms::CommandButton& replayCmd;
  forms::Label& statusLbl;
  forms::MenuItem& menuPackets;
  forms::MenuItem& menuSend;
  forms::MenuItem& menuStartStop;
  forms::MenuItem& menuNew;
  forms::MenuItem& menuEdit;
  forms::MenuItem& menuDuplicate;
  forms::MenuItem& menuDelete;
  forms::MenuItem& menuReplay;
  forms::MenuItem& menuClose;
  forms::Timer& sendTimer;
};

PacketsDesign CreatePacketsDesign(forms::WindowSystem& system);
// Fits the controls to the form's size: the table takes what the rows below leave.
void ArrangePackets(const PacketsDesign& design);

}  // namespace packetsui
