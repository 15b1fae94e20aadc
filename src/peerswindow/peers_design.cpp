#include "peerswindow/peers_design.h"

#include <algorithm>
#include <string>

namespace peerswindow {
namespace {

constexpr forms::Twips kMargin = 120;
constexpr forms::Twips kStatusHeight = 255;

constexpr std::array<const char*, capture::kPeerColumns> kTitles = {
    "Peer",       "In",        "In bytes",   "Out",         "Out bytes",   "Too long",
    "First seen", "Last seen", "Rate now/s", "Mean rate/s", "Mean gap ms", "Gap jitter ms"};
constexpr std::array<forms::Twips, capture::kPeerColumns> kWidths = {
    2400, 960, 1200, 960, 1200, 960, 3600, 3600, 1200, 1200, 1200, 1320};
// The View menu's items, with an access key each that clashes with no other of the menu.
constexpr std::array<const char*, capture::kPeerColumns> kSortCaptions = {
    "Sort by &Peer",      "Sort by &In",        "Sort by In &Bytes",   "Sort by &Out",
    "Sort by Out B&ytes", "Sort by &Too Long",  "Sort by First &Seen", "Sort by &Last Seen",
    "Sort by &Rate Now",  "Sort by &Mean Rate", "Sort by Mean &Gap",   "Sort by Gap &Jitter"};

}  // namespace

const char* PeerColumnTitle(capture::PeerColumn column) {
  return kTitles[static_cast<std::size_t>(column)];
}

PeersDesign CreatePeersDesign(forms::WindowSystem& system) {
  forms::Form& form = system.CreateForm("PellowPeers");
  form.SetCaption(kPeersCaption);
  form.SetFont(forms::Font{});

  forms::Table& peersTbl = form.AddTable("PeersTbl");
  std::vector<forms::TableColumn> columns;
  for (std::size_t c = 0; c < kTitles.size(); ++c) columns.push_back({kTitles[c], kWidths[c]});
  peersTbl.SetColumns(std::move(columns));
  peersTbl.SetAccessibleName("Peers");
  forms::Label& statusLbl = form.AddLabel("StatusLbl");

  forms::MenuItem& menuFile = form.AddMenu("menuFile", "&File");
  forms::MenuItem& menuSaveAs = form.AddMenuItem(menuFile, "menuSaveAs", "Save Peers &As\x85");
  menuSaveAs.SetShortcut('S');
  forms::MenuItem& menuClose = form.AddMenuItem(menuFile, "menuClose", "&Close");
  forms::MenuItem& menuView = form.AddMenu("menuView", "&View");
  forms::MenuItem& menuFilterLog =
      form.AddMenuItem(menuView, "menuFilterLog", "&Filter Log to Peer");
  std::array<forms::MenuItem*, capture::kPeerColumns> sortBy{};
  for (std::size_t c = 0; c < kSortCaptions.size(); ++c) {
    sortBy[c] = &form.AddMenuItem(menuView, "menuSortBy" + std::to_string(c), kSortCaptions[c]);
    sortBy[c]->SetCheckable(true);
  }

  forms::Timer& refresh = form.AddTimer("RefreshTimer");
  refresh.SetInterval(kPeersRefreshMs);

  form.Move(2880, 2880, form.Width(), form.Height());
  form.SetClientSize(12000, 5400);
  PeersDesign design{form,      peersTbl, statusLbl,     menuFile, menuSaveAs,
                     menuClose, menuView, menuFilterLog, sortBy,   refresh};
  ArrangePeers(design);
  return design;
}

void ArrangePeers(const PeersDesign& design) {
  const forms::Twips width = std::max<forms::Twips>(design.form.ScaleWidth(), 3000);
  const forms::Twips height = design.form.ScaleHeight();
  const forms::Twips statusTop = std::max<forms::Twips>(height - kMargin - kStatusHeight, 0);
  design.StatusLbl.Move(kMargin, statusTop, width - 2 * kMargin, kStatusHeight);
  design.PeersTbl.Move(kMargin, kMargin, width - 2 * kMargin,
                       std::max<forms::Twips>(statusTop - 2 * kMargin, 600));
}

}  // namespace peerswindow
