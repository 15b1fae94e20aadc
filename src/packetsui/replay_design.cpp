#include "packetsui/replay_design.h"

#include <algorithm>

namespace packetsui {
namespace {

constexpr forms::Twips kMargin = 120;
constexpr forms::Twips kLineHeight = 300;
constexpr forms::Twips kLabelWidth = 2160;
constexpr forms::Twips kLoopLabelWidth = 3240;
constexpr forms::Twips kBoxWidth = 1200;
constexpr forms::Twips kButtonWidth = 1080;
constexpr forms::Twips kDesignWidth = 8640;
constexpr forms::Twips kNarrowest = 7560;

}  // namespace

ReplayDesign CreateReplayDesign(forms::WindowSystem& system) {
  forms::Form& form = system.CreateForm("PellowReplay");
  form.SetCaption(kReplayCaption);
  form.SetFont(forms::Font{});
  const auto labelled = [&form](const char* labelName, const char* caption,
                                const char* boxName) -> std::pair<forms::Label*, forms::TextBox*> {
    forms::Label& label = form.AddLabel(labelName);
    label.SetCaption(caption);
    label.SetUseMnemonic(true);  // Alt and the letter go to the box
    forms::TextBox& box = form.AddTextBox(boxName);
    box.SetLabelledBy(&label);
    return {&label, &box};
  };
  const auto button = [&form](const char* name, const char* caption) -> forms::CommandButton& {
    forms::CommandButton& made = form.AddButton(name);
    made.SetCaption(caption);
    return made;
  };
  // Built in the order Tab goes: the file, then the boxes row by row, then the buttons.
  const auto [fileLbl, fileTB] = labelled("RPfileLbl", "&File:", "RPfileTB");
  forms::CommandButton& browseCmd = button("RPbrowseCmd", "&Browse\x85");
  const auto [toLbl, toTB] = labelled("RPtoLbl", "T&o:", "RPtoTB");
  const auto [speedLbl, speedTB] = labelled("RPspeedLbl", "Sp&eed:", "RPspeedTB");
  const auto [rateLbl, rateTB] = labelled("RPrateLbl", "&Rate /s:", "RPrateTB");
  const auto [sourcePortLbl, sourcePortTB] =
      labelled("RPsourcePortLbl", "So&urce port:", "RPsourcePortTB");
  const auto [destinationPortLbl, destinationPortTB] =
      labelled("RPdestinationPortLbl", "&Destination port:", "RPdestinationPortTB");
  const auto [loopLbl, loopTB] = labelled("RPloopLbl", "&Loop (0 = until stopped):", "RPloopTB");
  forms::CommandButton& startCmd = button("RPstartCmd", "&Start");
  forms::CommandButton& stopCmd = button("RPstopCmd", "S&top");
  stopCmd.SetEnabled(false);
  forms::CommandButton& closeCmd = button("RPcloseCmd", "&Close");
  forms::Label& progressLbl = form.AddLabel("RPprogressLbl");
  progressLbl.SetCaption("");
  forms::Label& countsLbl = form.AddLabel("RPcountsLbl");
  countsLbl.SetCaption("");
  forms::Timer& replayTimer = form.AddTimer("RPtimer");
  replayTimer.SetInterval(kReplayTickMs);

  form.Move(3060, 3060, form.Width(), form.Height());
  const forms::Twips rows = 5 * kLineHeight + 4 * (kMargin / 2) + 2 * kMargin;
  const forms::Twips lines = 2 * form.TextHeight("Hj") + kMargin / 2;
  form.SetClientSize(kDesignWidth, kMargin + rows + lines + kMargin);
  ReplayDesign design{form,
                      *fileLbl,
                      *fileTB,
                      browseCmd,
                      *toLbl,
                      *toTB,
                      *speedLbl,
                      *speedTB,
                      *rateLbl,
                      *rateTB,
                      *sourcePortLbl,
                      *sourcePortTB,
                      *destinationPortLbl,
                      *destinationPortTB,
                      *loopLbl,
                      *loopTB,
                      startCmd,
                      stopCmd,
                      closeCmd,
                      progressLbl,
                      countsLbl,
                      replayTimer};
  ArrangeReplay(design);
  return design;
}

void ArrangeReplay(const ReplayDesign& design) {
  const forms::Twips width = std::max<forms::Twips>(design.form.ScaleWidth(), kNarrowest);
  const forms::Twips lineHeight = design.form.TextHeight("Hj");
  const auto labelAt = [](forms::Label& label, forms::Twips left, forms::Twips top) {
    label.Move(left, top + 45, kLabelWidth, kLineHeight - 45);
  };
  // Two columns of a label and its box; the file box reaches to the Browse button.
  const forms::Twips second = kMargin + kLabelWidth + kBoxWidth + 3 * kMargin;
  const forms::Twips step = kLineHeight + kMargin / 2;
  forms::Twips top = kMargin;
  labelAt(design.fileLbl, kMargin, top);
  const forms::Twips browseLeft = width - kMargin - kButtonWidth;
  design.fileTB.Move(
      kMargin + kLabelWidth, top,
      std::max<forms::Twips>(browseLeft - kMargin - kMargin - kLabelWidth, kBoxWidth), kLineHeight);
  design.browseCmd.Move(browseLeft, top - 15, kButtonWidth, kLineHeight + 30);
  const auto pair = [&](forms::Twips left, forms::Label& label, forms::TextBox& box) {
    labelAt(label, left, top);
    box.Move(left + kLabelWidth, top, kBoxWidth, kLineHeight);
  };
  top += step;
  pair(kMargin, design.toLbl, design.toTB);
  top += step;
  pair(kMargin, design.speedLbl, design.speedTB);
  pair(second, design.rateLbl, design.rateTB);
  top += step;
  pair(kMargin, design.sourcePortLbl, design.sourcePortTB);
  pair(second, design.destinationPortLbl, design.destinationPortTB);
  top += step;
  design.loopLbl.Move(kMargin, top + 45, kLoopLabelWidth, kLineHeight - 45);
  design.loopTB.Move(kMargin + kLoopLabelWidth, top, kBoxWidth - 360, kLineHeight);
  // The To box takes an IPv6 address with its port: as wide as the row allows.
  design.toTB.Move(kMargin + kLabelWidth, design.toTB.Top(),
                   second + kLabelWidth + kBoxWidth - kMargin - kLabelWidth, kLineHeight);
  top += step + kMargin / 2;
  forms::Twips left = kMargin;
  for (forms::CommandButton* button : {&design.startCmd, &design.stopCmd, &design.closeCmd}) {
    button->Move(left, top - 15, kButtonWidth, kLineHeight + 30);
    left += kButtonWidth + kMargin;
  }
  top += kLineHeight + kMargin;
  design.progressLbl.Move(kMargin, top, width - 2 * kMargin, lineHeight);
  design.countsLbl.Move(kMargin, top + lineHeight + kMargin / 2, width - 2 * kMargin, lineHeight);
}

}  // namespace packetsui
