#include "packetsui/packets_design.h"

#include <algorithm>

namespace packetsui {
namespace {

constexpr forms::Twips kMargin = 120;
constexpr forms::Twips kLineHeight = 300;
// Each column's labels are as wide as their longest caption in the widest fixed-pitch font at
// the design size (120 twips a character, as the headless metrics): narrower, the view wraps a
// caption and shrinks its font into the room. First column "Rate /s:", second "Duration s:".
constexpr forms::Twips kCharWidth = 120;
constexpr forms::Twips kLabelWidth = 8 * kCharWidth;
constexpr forms::Twips kSecondLabelWidth = 11 * kCharWidth;
constexpr forms::Twips kBoxWidth = 1200;
constexpr forms::Twips kButtonWidth = 1080;
constexpr forms::Twips kSmallestTable = 900;

}  // namespace

PacketsDesign CreatePacketsDesign(forms::WindowSystem& system) {
  forms::Form& form = system.CreateForm("PellowPackets");
  form.SetCaption(kPacketsCaption);
  form.SetFont(forms::Font{});

  forms::Table& table = form.AddTable("PacketsTbl");
  table.SetColumns({{"Name", 1800}, {"To", 2100}, {"Data", 3600}, {"Repeat", 840}, {"Count", 840}});
  table.SetAccessibleName("Saved packets");
  const auto labelled = [&form](const char* labelName, const char* caption,
                                const char* boxName) -> std::pair<forms::Label*, forms::TextBox*> {
    forms::Label& label = form.AddLabel(labelName);
    label.SetCaption(caption);
    label.SetUseMnemonic(true);  // shown without its "&", Alt and the letter go to the box
    forms::TextBox& box = form.AddTextBox(boxName);
    box.SetLabelledBy(&label);
    return {&label, &box};
  };
  const auto [rateLbl, rateTB] = labelled("RateLbl", "&Rate /s:", "RateTB");
  const auto [bitrateLbl, bitrateTB] = labelled("BitrateLbl", "&Bitrate:", "BitrateTB");
  const auto [countLbl, countTB] = labelled("CountLbl", "Cou&nt:", "CountTB");
  const auto [durationLbl, durationTB] = labelled("DurationLbl", "D&uration s:", "DurationTB");
  forms::CommandButton& startCmd = form.AddButton("StartCmd");
  startCmd.SetCaption("&Start");
  forms::CommandButton& stopCmd = form.AddButton("StopCmd");
  stopCmd.SetCaption("S&top");
  stopCmd.SetEnabled(false);
  forms::CommandButton& replayCmd = form.AddButton("ReplayCmd");
  // Not Alt+P: that is the Packets menu's.
  replayCmd.SetCaption("Rep&lay\x85");
  forms::Label& statusLbl = form.AddLabel("StatusLbl");
  statusLbl.SetCaption("");

  forms::MenuItem& menuPackets = form.AddMenu("menuPackets", "&Packets");
  forms::MenuItem& menuSend = form.AddMenuItem(menuPackets, "menuSend", "&Send (Enter)");
  forms::MenuItem& menuStartStop =
      form.AddMenuItem(menuPackets, "menuStartStop", "Start/Stop &at the Rate");
  menuStartStop.SetShortcut('R');
  forms::MenuItem& menuNew = form.AddMenuItem(menuPackets, "menuNew", "&New\x85");
  menuNew.SetShortcut('N');
  forms::MenuItem& menuEdit = form.AddMenuItem(menuPackets, "menuEdit", "&Edit\x85");
  menuEdit.SetShortcut('E');
  forms::MenuItem& menuDuplicate = form.AddMenuItem(menuPackets, "menuDuplicate", "&Duplicate");
  menuDuplicate.SetShortcut('D');
  forms::MenuItem& menuDelete = form.AddMenuItem(menuPackets, "menuDelete", "De&lete\x85");
  forms::MenuItem& menuReplay = form.AddMenuItem(menuPackets, "menuReplay", "&Replay\x85");
  forms::MenuItem& menuClose = form.AddMenuItem(menuPackets, "menuClose", "&Close");

  forms::Timer& sendTimer = form.AddTimer("SendTimer");
  sendTimer.SetInterval(kSendTickMs);

  form.Move(2700, 2700, form.Width(), form.Height());
  form.SetClientSize(9600, 5280);
  PacketsDesign design{form,       table,         *rateLbl,  *rateTB,      *bitrateLbl,
                       *bitrateTB, *countLbl,     *countTB,  *durationLbl, *durationTB,
                       startCmd,   stopCmd,       replayCmd, statusLbl,    menuPackets,
                       menuSend,   menuStartStop, menuNew,   menuEdit,     menuDuplicate,
                       menuDelete, menuReplay,    menuClose, sendTimer};
  ArrangePackets(design);
  return design;
}

void ArrangePackets(const PacketsDesign& design) {
  const forms::Twips width = std::max<forms::Twips>(design.form.ScaleWidth(), 6000);
  const forms::Twips height = design.form.ScaleHeight();
  const forms::Twips statusHeight = design.form.TextHeight("Hj");
  // From the bottom: the live line, then two rows of boxes and buttons.
  const forms::Twips statusTop = height - kMargin - statusHeight;
  const forms::Twips secondTop = statusTop - kMargin - kLineHeight;
  const forms::Twips firstTop = secondTop - kMargin / 2 - kLineHeight;
  const forms::Twips tableHeight = std::max<forms::Twips>(firstTop - 2 * kMargin, kSmallestTable);
  design.table.Move(kMargin, kMargin, width - 2 * kMargin, tableHeight);
  const auto row = [&](forms::Twips top, forms::Label& a, forms::TextBox& aBox, forms::Label& b,
                       forms::TextBox& bBox, forms::CommandButton& button) {
    forms::Twips left = kMargin;
    a.Move(left, top + 45, kLabelWidth, kLineHeight - 45);
    left += kLabelWidth;
    aBox.Move(left, top, kBoxWidth, kLineHeight);
    left += kBoxWidth + 2 * kMargin;
    b.Move(left, top + 45, kSecondLabelWidth, kLineHeight - 45);
    left += kSecondLabelWidth;
    bBox.Move(left, top, kBoxWidth, kLineHeight);
    left += kBoxWidth + 2 * kMargin;
    button.Move(left, top - 15, kButtonWidth, kLineHeight + 30);
  };
  row(firstTop, design.rateLbl, design.rateTB, design.bitrateLbl, design.bitrateTB,
      design.startCmd);
  row(secondTop, design.countLbl, design.countTB, design.durationLbl, design.durationTB,
      design.stopCmd);
  // Replay... beside Start: it opens a window of its own.
  design.replayCmd.Move(design.startCmd.Left() + kButtonWidth + kMargin, design.startCmd.Top(),
                        kButtonWidth, kLineHeight + 30);
  design.statusLbl.Move(kMargin, statusTop, width - 2 * kMargin, statusHeight);
}

}  // namespace packetsui
