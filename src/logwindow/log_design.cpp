#include "logwindow/log_design.h"

#include <algorithm>

namespace logwindow {
namespace {

constexpr forms::Twips kMargin = 120;
constexpr forms::Twips kLineHeight = 300;
constexpr forms::Twips kLabelDrop = 45;
constexpr forms::Twips kDumpHeight = 2040;   // eight lines of the dump
constexpr forms::Twips kStatusHeight = 255;  // one line
constexpr forms::Twips kSmallestTable = 600;
// What a cell leaves beside its text: the view's margins on both sides and the grid line.
constexpr forms::Twips kCellRoom = 180;
constexpr forms::Twips kStatusColumn = 1920;
// The widths of the top line's controls: Find:, its box, Hex, Peer:, its box, In, Out.
constexpr forms::Twips kTopLine[] = {600, 3000, 720, 660, 2400, 600, 720};
constexpr forms::Twips kTopLineWidth = [] {
  forms::Twips width = kMargin;
  for (const forms::Twips w : kTopLine) width += w + kMargin;
  return width;
}();
// The widest status a row shows.
constexpr const char* kWidestStatus = "too long, dropped";

// The status column is wide enough for its widest text in the window's font, whatever font
// stands for it on this machine.
std::vector<forms::TableColumn> Columns(const forms::Form& form) {
  const forms::Twips status = std::max(kStatusColumn, form.TextWidth(kWidestStatus) + kCellRoom);
  return {{"Time", 1920},  {"Dir", 480},       {"Peer", 2400},
          {"Length", 840}, {"Status", status}, {"Data", 4800}};
}

// The status line takes two lines of the font: at the window's first width its longest text
// (paused, large counts and rates, a group joined) wraps once.
forms::Twips StatusHeight(const forms::Form& form) { return form.TextHeight("Hj\rHj"); }

// The status line lies in the window's foot band, which stays in view when the window is
// smaller than its arrangement and the rest scrolls: a margin above and below it.
forms::Twips BandHeight(const forms::Form& form) { return kMargin + StatusHeight(form) + kMargin; }

}  // namespace

LogDesign CreateLogDesign(forms::WindowSystem& system) {
  forms::Form& form = system.CreateForm("PellowLog");
  form.SetCaption(kLogCaption);
  form.SetFont(forms::Font{});

  // In tab order: the find boxes, then the rows and the dump.
  forms::Label& findLbl = form.AddLabel("FindLbl");
  findLbl.SetCaption("Find:");
  forms::TextBox& findTB = form.AddTextBox("FindTB");
  findTB.SetLabelledBy(&findLbl);
  forms::CheckBox& hexChk = form.AddCheckBox("HexChk");
  hexChk.SetCaption("Hex");
  forms::Label& peerLbl = form.AddLabel("PeerLbl");
  peerLbl.SetCaption("Peer:");
  forms::TextBox& peerTB = form.AddTextBox("PeerTB");
  peerTB.SetLabelledBy(&peerLbl);
  forms::CheckBox& inChk = form.AddCheckBox("InChk");
  inChk.SetCaption("In");
  inChk.SetValue(forms::CheckValue::Checked);
  forms::CheckBox& outChk = form.AddCheckBox("OutChk");
  outChk.SetCaption("Out");
  outChk.SetValue(forms::CheckValue::Checked);
  forms::Label& findProblemLbl = form.AddLabel("FindProblemLbl");
  findProblemLbl.SetForeColor(forms::Color::Rgb(192, 0, 0));
  findProblemLbl.SetVisible(false);
  // The table and the dump need no caption on screen (the column heads and the dump itself say
  // what they hold); their names are given for assistive technology.
  forms::Table& rowsTbl = form.AddTable("RowsTbl");
  rowsTbl.SetColumns(Columns(form));
  rowsTbl.SetAccessibleName("Datagrams");
  forms::TextBox& dumpTB = form.AddTextBox("DumpTB", true);
  dumpTB.SetLocked(true);
  dumpTB.SetAccessibleName("Selected datagram in hex and text");
  forms::Label& statusLbl = form.AddLabel("StatusLbl");

  forms::MenuItem& menuFile = form.AddMenu("menuFile", "&File");
  forms::MenuItem& menuOpen = form.AddMenuItem(menuFile, "menuOpen", "&Open\x85");
  menuOpen.SetShortcut('O');
  forms::MenuItem& menuSaveAs = form.AddMenuItem(menuFile, "menuSaveAs", "Save &As\x85");
  menuSaveAs.SetShortcut('S');
  forms::MenuItem& menuClose = form.AddMenuItem(menuFile, "menuClose", "&Close");
  forms::MenuItem& menuEdit = form.AddMenu("menuEdit", "&Edit");
  forms::MenuItem& menuCopy = form.AddMenuItem(menuEdit, "menuCopy", "&Copy Rows");
  menuCopy.SetShortcut('C');
  forms::MenuItem& menuFind = form.AddMenuItem(menuEdit, "menuFind", "&Find\x85");
  menuFind.SetShortcut('F');
  forms::MenuItem& menuClear = form.AddMenuItem(menuEdit, "menuClear", "C&lear");
  menuClear.SetShortcut('L');
  forms::MenuItem& menuCapture = form.AddMenu("menuCapture", "&Capture");
  forms::MenuItem& menuCaptureAll = form.AddMenuItem(menuCapture, "menuCaptureAll", "Capture &All");
  menuCaptureAll.SetCheckable(true);
  forms::MenuItem& menuRowsKept = form.AddMenuItem(menuCapture, "menuRowsKept", "&Rows Kept\x85");
  forms::MenuItem& menuMemoryKept =
      form.AddMenuItem(menuCapture, "menuMemoryKept", "&Memory Kept (MB)\x85");
  forms::MenuItem& menuFollow = form.AddMenuItem(menuCapture, "menuFollow", "&Follow Newest");
  menuFollow.SetCheckable(true);
  menuFollow.SetChecked(true);
  forms::MenuItem& menuView = form.AddMenu("menuView", "&View");
  forms::MenuItem& menuPeers = form.AddMenuItem(menuView, "menuPeers", "&Peers");
  menuPeers.SetShortcut('P');
  forms::MenuItem& menuRates = form.AddMenuItem(menuView, "menuRates", "&Rates");
  menuRates.SetShortcut('R');

  forms::Timer& refresh = form.AddTimer("RefreshTimer");
  refresh.SetInterval(kRefreshMs);

  // The menu bar is part of the frame, so the client size is set once the bar exists.
  form.Move(2400, 2400, form.Width(), form.Height());
  form.SetClientSize(11400, 6600);
  form.SetFootBand(BandHeight(form), {&statusLbl});

  LogDesign design{form,        findLbl,        findTB,       hexChk,         peerLbl,
                   peerTB,      inChk,          outChk,       findProblemLbl, rowsTbl,
                   dumpTB,      statusLbl,      menuFile,     menuOpen,       menuSaveAs,
                   menuClose,   menuEdit,       menuCopy,     menuFind,       menuClear,
                   menuCapture, menuCaptureAll, menuRowsKept, menuMemoryKept, menuFollow,
                   menuView,    menuPeers,      menuRates,    refresh};
  ArrangeLog(design);
  return design;
}

void ArrangeLog(const LogDesign& design) {
  forms::Form& form = design.form;
  // The smallest client area that keeps every control whole: the top line across, the smallest
  // table, the dump and the status line's band below. Smaller, the window scrolls over it.
  const forms::Twips band = BandHeight(form);
  const forms::Twips top = kMargin;
  forms::Twips tableTop = top + kLineHeight + kMargin;
  if (design.FindProblemLbl.Visible()) tableTop += kStatusHeight;  // the table gives it a line
  const forms::Twips belowTable = kMargin + kDumpHeight + band;
  form.SetContentMinimum(kTopLineWidth, tableTop + kSmallestTable + belowTable);

  const forms::Twips width = form.ArrangedWidth();
  const forms::Twips inner = width - 2 * kMargin;
  forms::Twips left = kMargin;
  const auto place = [&](forms::Control& control, forms::Twips w) {
    control.Move(left, top, w, kLineHeight);
    left += w + kMargin;
  };
  // A label's text sits at its top: lowered a little, it lines up with the text in its box.
  const auto placeLabel = [&](forms::Control& label, forms::Twips w) {
    label.Move(left, top + kLabelDrop, w, kLineHeight - kLabelDrop);
    left += w + kMargin;
  };
  placeLabel(design.FindLbl, kTopLine[0]);
  place(design.FindTB, kTopLine[1]);
  place(design.HexChk, kTopLine[2]);
  placeLabel(design.PeerLbl, kTopLine[3]);
  place(design.PeerTB, kTopLine[4]);
  place(design.InChk, kTopLine[5]);
  place(design.OutChk, kTopLine[6]);

  // Across the window as it shows, in the band at its foot.
  design.StatusLbl.Move(kMargin, form.FootBandTop() + kMargin,
                        std::max<forms::Twips>(form.ScaleWidth() - 2 * kMargin, kMargin),
                        band - 2 * kMargin);
  if (design.FindProblemLbl.Visible()) {
    // Under the find box, across the top line.
    design.FindProblemLbl.Move(design.FindTB.Left(), tableTop - kStatusHeight - kMargin / 2,
                               inner - design.FindTB.Left(), kStatusHeight);
  }
  const forms::Twips tableHeight =
      std::max<forms::Twips>(form.ArrangedHeight() - belowTable - tableTop, kSmallestTable);
  design.RowsTbl.Move(kMargin, tableTop, inner, tableHeight);
  design.DumpTB.Move(kMargin, tableTop + tableHeight + kMargin, inner, kDumpHeight);
}

}  // namespace logwindow
