#include "peerswindow/peers_window.h"

#include <utility>

#include "capture/peer_texts.h"
#include "platform/forms/key_codes.h"

namespace peerswindow {
namespace {

using capture::PeerColumn;

std::string Grouped(std::uint64_t number, const text::RegionalSettings& regional) {
  std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += regional.groupSeparator;
    grouped += digits[i];
  }
  return grouped;
}

bool FirstSortDescending(PeerColumn column) {
  return column != PeerColumn::kPeer && column != PeerColumn::kFirstSeen &&
         column != PeerColumn::kLastSeen;
}

}  // namespace

PeersWindow::PeersWindow(forms::WindowSystem& system, const capture::PeerStatistics& peers,
                         settings::Placement& placement,
                         std::optional<settings::ToolWindow> remembered,
                         text::RegionalSettings regional, PeersHost host)
    : system_(&system),
      peers_(&peers),
      place_(placement, remembered),
      regional_(std::move(regional)),
      host_(std::move(host)),
      design_(CreatePeersDesign(system)),
      rows_(peers) {
  Table().SetSource(&rows_);
  Wire();
  ShowSort();
}

void PeersWindow::Wire() {
  const PeersDesign& d = design_;
  d.form.OnResize = [this] { ArrangePeers(design_); };
  d.form.OnUnload = [this](bool& cancel) {
    cancel = true;
    Close();
  };
  d.RefreshTimer.OnTimer = [this] { Refresh(); };
  d.PeersTbl.HeaderClick = [this](int, int column) { SortBy(static_cast<PeerColumn>(column)); };
  d.PeersTbl.KeyPress = [this](int, int& keyAscii) {
    if (TakeEscape(keyAscii)) return;
    if (keyAscii == forms::kKeyEnter) {
      keyAscii = 0;
      FilterLogToSelected();
    }
  };
  d.menuSaveAs.Click = [this](int) { SaveAs(); };
  d.menuClose.Click = [this](int) { Close(); };
  d.menuFilterLog.Click = [this](int) { FilterLogToSelected(); };
  for (int c = 0; c < capture::kPeerColumns; ++c) {
    d.menuSortBy[static_cast<std::size_t>(c)]->Click = [this, c](int) {
      SortBy(static_cast<PeerColumn>(c));
    };
  }
}

bool PeersWindow::TakeEscape(int& keyAscii) {
  if (keyAscii != forms::kKeyEscape) return false;
  keyAscii = 0;
  Close();
  return true;
}

void PeersWindow::Open() {
  Refresh();
  if (!place_.Open(Form())) return;
  ArrangePeers(design_);
  design_.RefreshTimer.SetEnabled(true);
  Table().SetFocus();
}

void PeersWindow::Close() {
  if (!Form().Visible()) return;
  design_.RefreshTimer.SetEnabled(false);
  place_.Hide(Form());
}

void PeersWindow::RememberPlace() { place_.Remember(Form()); }

void PeersWindow::Refresh() {
  forms::Table& table = Table();
  // The operator's peer stays selected, and the rows shown stay where they were, as the order
  // changes under them.
  const int current = table.CurrentRow();
  const std::optional<std::size_t> selected =
      current >= 0 && current < rows_.Count() ? std::optional(rows_.PeerAt(current)) : std::nullopt;
  const int top = table.TopRow();
  const int count = rows_.Sort(host_.Now ? host_.Now() : peers_->NewestNs());
  table.ResetRows(count);
  table.SetTopRow(top);
  if (selected) {
    const int row = rows_.RowOf(*selected);
    if (row >= 0) {
      table.SetCurrentRow(row);
      table.SetTopRow(top);
    }
  }
  std::string status = "Peers: " + Grouped(peers_->Size(), regional_);
  if (peers_->Overflowed()) {
    status += " (" + Grouped(capture::kMostPeersTracked, regional_) +
              " tracked, the rest counted as other peers)";
  }
  status += "  Sorted by ";
  status += PeerColumnTitle(rows_.SortColumn());
  status += rows_.Order() == SortOrder::kDescending ? ", descending" : ", ascending";
  design_.StatusLbl.SetCaption(status);
}

void PeersWindow::SortBy(PeerColumn column) {
  SortOrder order = FirstSortDescending(column) ? SortOrder::kDescending : SortOrder::kAscending;
  if (column == rows_.SortColumn()) {
    order =
        rows_.Order() == SortOrder::kDescending ? SortOrder::kAscending : SortOrder::kDescending;
  }
  rows_.SortBy(column, order);
  ShowSort();
  Refresh();
}

void PeersWindow::ShowSort() {
  for (int c = 0; c < capture::kPeerColumns; ++c) {
    design_.menuSortBy[static_cast<std::size_t>(c)]->SetChecked(
        static_cast<int>(rows_.SortColumn()) == c);
  }
}

void PeersWindow::FilterLogToSelected() {
  const int row = Table().CurrentRow();
  if (row < 0 || row >= rows_.Count() || !host_.FilterLog) return;
  const capture::PeerFigures& figures = peers_->At(rows_.PeerAt(row));
  // The other peers have no address to filter by.
  if (figures.others) return;
  host_.FilterLog(figures.peer.Text());
}

void PeersWindow::SaveAs() {
  Refresh();
  forms::SaveFileRequest request;
  request.title = kSavePeersTitle;
  request.suggestedPath =
      (host_.SaveFolder ? host_.SaveFolder() : std::string()) + "pellow-peers.csv";
  request.types = {{"CSV files", "csv"}};
  const std::optional<std::string> path = system_->SaveFileName(request);
  if (!path) return;
  const capture::WriteResult result = capture::SavePeersCsv(
      *path, *peers_, rows_.Shown(), host_.Now ? host_.Now() : peers_->NewestNs());
  if (!result.Ok()) {
    system_->MessageBox(result.Text(), kPeersCaption, forms::MessageButtons::Ok,
                        forms::DefaultButton::First);
  }
}

}  // namespace peerswindow
