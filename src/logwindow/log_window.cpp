/*
 * Ties a table, a dump box, find boxes and a status line to a traffic log. A timer drives Refresh,
 * which syncs rows_ with the log, passes the same shift to the table and then updates the dump and
 * the status line. A change in a find box goes through ApplyFind instead, which restarts rows_
 * with new criteria and resets the table. Both paths consult following_ to decide whether the
 * newest row becomes current. Copying and filtered saving translate rows to log sequences first,
 * and settings change through host functions that may be absent.
 */
#include "logwindow/log_window.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "capture/log_files.h"
#include "capture/row_text.h"
#include "logwindow/log_find.h"
#include "logwindow/log_status.h"
#include "platform/forms/key_codes.h"

namespace logwindow {
namespace {

enum class SaveFormat { kPcap, kCsv };

// The ending of the name alone picks the format, in either case of letters: "a.PCAP" is a pcap
// file, while "a.txt" or a name without an ending gives nothing.
std::optional<SaveFormat> FormatOf(const std::string& path) {
  const auto endsWith = [&](std::string_view suffix) {
    if (path.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<long>(suffix.size()),
                      [](char a, char b) {
                        // The casts matter because tolower is undefined for negative values, which
                        // a plain char can hold for letters beyond ASCII.
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                      });
  };
  if (endsWith(".pcap")) return SaveFormat::kPcap;
  if (endsWith(".csv")) return SaveFormat::kCsv;
  return std::nullopt;
}

// A whole number as the operator may type it: digits, with blanks and group separators between.
std::optional<std::size_t> WholeNumber(const std::string& text,
                                       const text::RegionalSettings& regional) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != ' ' && c != ',' && c != '\xA0' &&
               regional.groupSeparator.find(c) == std::string::npos) {
      return std::nullopt;
    }
  }
  // Nine digits at most keep the value within 999,999,999, which fits a 32-bit unsigned long, so
  // stoul cannot throw. "1,234" gives 1234; "-5" was already refused at its sign, and blanks alone
  // end here as empty.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  return static_cast<std::size_t>(std::stoul(digits));
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

// The log is held by pointer and must outlive the window. Without a remembered place, place_ gets
// no tool window to keep it under. The handlers set in Wire capture this and the table points at
// rows_, so the object has to stay at one address.
LogWindow::LogWindow(forms::WindowSystem& system, capture::DatagramLog& log,
                     settings::Placement& placement, text::RegionalSettings regional, LogHost host,
                     LogWindowOptions options)
    : system_(&system),
      log_(&log),
      regional_(std::move(regional)),
      host_(std::move(host)),
      options_(std::move(options)),
      place_(placement,
             options_.remembered ? std::optional(settings::ToolWindow::Log) : std::nullopt),
      design_(CreateLogDesign(system)),
      rows_(log) {
  Rows().SetSource(&rows_);
  Wire();
  const LogDesign& d = design_;
  if (!options_.caption.empty()) d.form.SetCaption(options_.caption);
  // What a host does not offer is not on the menus.
  d.menuOpen.SetVisible(static_cast<bool>(host_.OpenCapture));
  d.menuPeers.SetVisible(static_cast<bool>(host_.OpenPeers));
  d.menuRates.SetVisible(static_cast<bool>(host_.OpenRates));
  d.menuView.SetVisible(host_.OpenPeers || host_.OpenRates);
  d.menuMemoryKept.SetVisible(static_cast<bool>(host_.SetMemoryKept) && !options_.readOnly);
  if (options_.readOnly) {
    // A file's rows are what the file holds: nothing to clear, nothing to capture.
    d.menuClear.SetVisible(false);
    d.menuCaptureAll.SetVisible(false);
    d.menuRowsKept.SetVisible(false);
  }
}

void LogWindow::Wire() {
  const LogDesign& d = design_;
  d.form.OnResize = [this] { ArrangeLog(design_); };
  d.form.OnUnload = [this](bool& cancel) {
    // The window lives as long as the program; closing it only hides it.
    cancel = true;
    Close();
  };
  d.RefreshTimer.OnTimer = [this] { Refresh(); };

  // Gives these controls the Esc handling; FindTB gets a fuller handler just below that replaces
  // this one and so has to call TakeEscape itself.
  for (forms::Control* control :
       {static_cast<forms::Control*>(&d.FindTB), static_cast<forms::Control*>(&d.HexChk),
        static_cast<forms::Control*>(&d.PeerTB), static_cast<forms::Control*>(&d.InChk),
        static_cast<forms::Control*>(&d.OutChk), static_cast<forms::Control*>(&d.DumpTB)}) {
    control->KeyPress = [this](int, int& keyAscii) { TakeEscape(keyAscii); };
  }
  d.FindTB.KeyPress = [this](int, int& keyAscii) {
    if (TakeEscape(keyAscii)) return;
    if (keyAscii == forms::kKeyEnter) {
      // Zeroing the key marks it as used, so the text box does not act on Enter as well.
      keyAscii = 0;
      Rows().SetFocus();
    }
  };
  d.RowsTbl.KeyPress = [this](int, int& keyAscii) {
    if (TakeEscape(keyAscii)) return;
    if (keyAscii == ' ') {
      keyAscii = 0;
      SetFollowing(!following_);
    }
  };
  d.FindTB.Change = [this](int) { ApplyFind(); };
  d.PeerTB.Change = [this](int) { ApplyFind(); };
  d.HexChk.Click = [this](int) { ApplyFind(); };
  d.InChk.Click = [this](int) { ApplyFind(); };
  d.OutChk.Click = [this](int) { ApplyFind(); };

  d.RowsTbl.RowChange = [this](int) { ShowDump(); };
  d.RowsTbl.Scroll = [this](int) { SetFollowing(false); };
  // End is the one navigation key that resumes following; any other key pauses it.
  d.RowsTbl.Navigated = [this](int, forms::TableKey key) {
    SetFollowing(key == forms::TableKey::End);
  };
  d.RowsTbl.Click = [this](int) {
    // A click on the last row leaves following as it was, so selecting the newest row does not
    // pause the list.
    if (Rows().CurrentRow() != Rows().RowCount() - 1) SetFollowing(false);
  };

  d.menuOpen.Click = [this](int) { OpenCapture(); };
  d.menuPeers.Click = [this](int) {
    if (host_.OpenPeers) host_.OpenPeers();
  };
  d.menuRates.Click = [this](int) {
    if (host_.OpenRates) host_.OpenRates();
  };
  d.menuSaveAs.Click = [this](int) { SaveAs(); };
  d.menuClose.Click = [this](int) { Close(); };
  d.menuCopy.Click = [this](int) { CopySelectedRows(); };
  d.menuFind.Click = [this](int) { GoToFind(); };
  d.menuClear.Click = [this](int) { ClearLog(); };
  d.menuCaptureAll.Click = [this](int) { ToggleCaptureAll(); };
  d.menuRowsKept.Click = [this](int) { AskRowsKept(); };
  d.menuMemoryKept.Click = [this](int) { AskMemoryKept(); };
  d.menuFollow.Click = [this](int) { SetFollowing(!following_); };
}

// Takes the key by reference so that it can be cleared once used. Callers must stop when this
// returns true, since the window has been closed by then.
bool LogWindow::TakeEscape(int& keyAscii) {
  if (keyAscii != forms::kKeyEscape) return false;
  keyAscii = 0;
  Close();
  return true;
}

// --- Showing ---------------------------------------------------------------------------------

void LogWindow::Open() {
  // Brings the rows up to date before the window shows, because the timer is off while it is
  // hidden and the table may be far behind.
  Refresh();
  if (!place_.Open(Form())) return;
  ArrangeLog(design_);
  design_.RefreshTimer.SetEnabled(true);
  Rows().SetFocus();
}

void LogWindow::Close() {
  // A window already hidden ends here, so closed is not told twice for one closing.
  if (!Form().Visible()) return;
  design_.RefreshTimer.SetEnabled(false);
  place_.Hide(Form());
  // Comes last because the opener may let the rows go in this call; the timer is off and the place
  // stored by then.
  if (options_.closed) options_.closed();
}

void LogWindow::RememberPlace() { place_.Remember(Form()); }

forms::MenuItem& LogWindow::AddMenuEntry(forms::Form& mainWindow) {
  forms::MenuItem& entry = mainWindow.AddMenu("menuLog", kLogMenuCaption);
  // The entry captures this window, so the window must live as long as the entry can be clicked.
  entry.Click = [this](int) { Open(); };
  return entry;
}

void LogWindow::Refresh() {
  // Sync and ShiftRows belong together: rows_ has already moved, and the table must move by the
  // same counts before anything asks for its current row. Following comes next, so that the dump
  // shows the row finally selected.
  const RowsMoved moved = rows_.Sync(kFilterBudget);
  Rows().ShiftRows(moved.removed, moved.added);
  if (following_) FollowNewest();
  if (host_.CaptureAll) design_.menuCaptureAll.SetChecked(host_.CaptureAll());
  ShowDump();
  ShowStatus();
}

void LogWindow::FollowNewest() {
  if (Rows().RowCount() > 0) Rows().SetCurrentRow(Rows().RowCount() - 1);
}

void LogWindow::SetFollowing(bool on) {
  following_ = on;
  design_.menuFollow.SetChecked(on);
  if (on) FollowNewest();
  ShowStatus();
}

void LogWindow::ShowDump() {
  const std::optional<std::uint64_t> sequence = rows_.SequenceAt(Rows().CurrentRow());
  // Nothing is rewritten while the same sequence stays current, which spares the dump text on most
  // timer ticks. The comparison is by sequence because a row number shifts as old rows leave. Two
  // empty values also match, so an empty dump stays untouched.
  if (sequence == dumped_) return;
  dumped_ = sequence;
  design_.DumpTB.SetText(sequence ? Joined(capture::HexDumpLines(log_->Row(*sequence).bytes))
                                  : std::string());
}

void LogWindow::ShowStatus() {
  // Has to run before Counts is read, or the line would show the system's drops as of the previous
  // update.
  if (host_.ReadSystemDrops) host_.ReadSystemDrops();
  StatusFacts facts;
  facts.counts = log_->Counts();
  facts.rowsKept = log_->RowsKept();
  facts.memoryFull = log_->MemoryFull();
  facts.memoryKeptMb = log_->MemoryKeptMb();
  facts.rate = log_->RateAt(host_.Now ? host_.Now() : 0);
  // A find problem counts as filtering because StatusText prints the problem within its filtering
  // part.
  facts.filtering = rows_.Filtering() || !findProblem_.empty();
  facts.shown = rows_.Count();
  facts.caughtUp = rows_.CaughtUp();
  facts.problem = findProblem_;
  facts.following = following_;
  if (host_.Reach) facts.reach = host_.Reach();
  design_.StatusLbl.SetCaption(StatusText(facts, regional_));
}

void LogWindow::Tell(const std::string& text) {
  system_->MessageBox(text, kLogMessageTitle, forms::MessageButtons::Ok,
                      forms::DefaultButton::First);
}

// --- Find and filter ---------------------------------------------------------------------------

void LogWindow::ApplyFind() {
  // Reads all find boxes afresh on each change, so the criteria reflect their combined state and
  // not just the box that changed.
  const LogDesign& d = design_;
  FindInput input;
  input.bytes = d.FindTB.Text();
  input.hex = d.HexChk.Value() == forms::CheckValue::Checked;
  input.peer = d.PeerTB.Text();
  input.in = d.InChk.Value() == forms::CheckValue::Checked;
  input.out = d.OutChk.Value() == forms::CheckValue::Checked;
  input.terms = true;
  FindChoice choice = ChooseRows(input);
  findProblem_ = choice.problem;
  const bool problemShown = d.FindProblemLbl.Visible();
  d.FindProblemLbl.SetCaption(findProblem_);
  // The layout is redone when the problem label appears or disappears; a change from one problem
  // text to another needs just the new caption.
  if (problemShown != !findProblem_.empty()) {
    d.FindProblemLbl.SetVisible(!findProblem_.empty());
    ArrangeLog(design_);
  }
  // Three outcomes: nothing asked shows every row, readable criteria filter, and input that cannot
  // match shows no rows. Treating the last like the first would show the whole log for a mistyped
  // search.
  if (!choice.filtering) {
    rows_.Filter(std::nullopt);
  } else if (choice.criteria) {
    rows_.Filter(std::move(choice.criteria));
  } else {
    rows_.ShowNothing();
  }
  // One budgeted Sync gives first results at once, and later refreshes continue the search. The
  // table is reset rather than shifted because the new rows have no relation to those shown
  // before.
  rows_.Sync(kFilterBudget);
  Rows().ResetRows(rows_.Count());
  if (following_) FollowNewest();
  ShowDump();
  ShowStatus();
}

void LogWindow::GoToFind() {
  forms::TextBox& box = design_.FindTB;
  box.SetFocus();
  // Selects the whole text, so that typing replaces the previous search.
  box.SetSelStart(0);
  box.SetSelLength(static_cast<int>(box.Text().size()));
}

// --- Commands ----------------------------------------------------------------------------------

std::vector<std::uint64_t> LogWindow::SelectedSequences() const {
  std::vector<std::uint64_t> sequences;
  const int first = Rows().SelectionFirst();
  // A negative first row means nothing is selected.
  if (first < 0) return sequences;
  for (int row = first; row <= Rows().SelectionLast(); ++row) {
    if (const auto sequence = rows_.SequenceAt(row)) sequences.push_back(*sequence);
  }
  return sequences;
}

void LogWindow::CopySelectedRows() {
  const std::vector<std::uint64_t> sequences = SelectedSequences();
  if (sequences.empty()) return;
  system_->SetClipboardText(capture::CsvLines(*log_, sequences));
}

void LogWindow::ClearLog() {
  // The check sits here and not in ForgetRows, which an opener uses to release the rows of a
  // read-only window.
  if (options_.readOnly) return;
  ForgetRows();
}

void LogWindow::ForgetRows() {
  log_->Clear();
  // Must follow Clear, since Reset takes its starting sequence from the log. The table is then
  // emptied too, and with no rows left ShowDump finds no sequence and blanks the dump.
  rows_.Reset();
  Rows().ResetRows(0);
  SetFollowing(true);
  ShowDump();
  ShowStatus();
}

void LogWindow::SaveAs() {
  Refresh();
  forms::SaveFileRequest request;
  request.title = kSaveTitle;
  const std::string folder = host_.SaveFolder ? host_.SaveFolder() : std::string();
  // The name is appended directly, so the folder text has to end with its own separator.
  request.suggestedPath = folder + "pellow-log.pcap";
  request.types = {{"Capture files", "pcap"}, {"CSV files", "csv"}};
  const std::optional<std::string> path = system_->SaveFileName(request);
  if (!path) return;
  const std::optional<SaveFormat> format = FormatOf(*path);
  if (!format) {
    Tell(kSaveNameRefused);
    return;
  }
  // What the list shows is what is saved: every row kept, or the rows the filter found.
  std::vector<std::uint64_t> sequences;
  // Built after the dialog has returned, so rows that left the log meanwhile are skipped. A filter
  // still searching contributes the matches found so far.
  if (rows_.Filtering()) {
    sequences.reserve(static_cast<std::size_t>(rows_.Count()));
    for (int row = 0; row < rows_.Count(); ++row) {
      if (const auto sequence = rows_.SequenceAt(row)) sequences.push_back(*sequence);
    }
  }
  // Without a filter the list stays empty and the whole log is passed instead, so no sequence is
  // collected per row.
  const bool all = !rows_.Filtering();
  const capture::WriteResult result =
      *format == SaveFormat::kPcap
          ? (all ? capture::SavePcap(*path, *log_) : capture::SavePcap(*path, *log_, sequences))
          : (all ? capture::SaveCsv(*path, *log_) : capture::SaveCsv(*path, *log_, sequences));
  if (!result.Ok()) Tell(result.Text());
}

void LogWindow::OpenCapture() {
  if (!host_.OpenCapture) return;
  forms::SaveFileRequest request;
  request.title = kOpenTitle;
  request.suggestedPath = host_.SaveFolder ? host_.SaveFolder() : std::string();
  request.types = {{"Capture files", "pcap pcapng"}};
  const std::optional<std::string> path = system_->OpenFileName(request);
  if (path) host_.OpenCapture(*path);
}

void LogWindow::FilterToPeer(const std::string& peer) {
  // Just the peer box is replaced: text in the find box and the direction checks stay and still
  // narrow the rows.
  Open();
  design_.PeerTB.SetText(peer);  // its change filters
  Rows().SetFocus();
}

void LogWindow::ToggleCaptureAll() {
  if (options_.readOnly || !host_.CaptureAll || !host_.SetCaptureAll) return;
  const settings::FileResult saved = host_.SetCaptureAll(!host_.CaptureAll());
  // Asks the host again rather than assuming the switch took effect, so the check mark shows the
  // actual state even when remembering it failed.
  design_.menuCaptureAll.SetChecked(host_.CaptureAll());
  if (!saved.Ok()) Tell(saved.Text());
}

void LogWindow::AskRowsKept() {
  if (options_.readOnly) return;
  const std::optional<std::string> answer =
      system_->InputBox(kRowsKeptPrompt, kRowsKeptTitle, Grouped(log_->RowsKept(), regional_));
  if (!answer) return;
  const std::optional<std::size_t> rows = WholeNumber(*answer, regional_);
  // Both limits are themselves accepted. Unreadable text and a number out of range get the same
  // message, and the setting stays as it was.
  if (!rows || *rows < capture::kFewestRowsKept || *rows > capture::kMostRowsKept) {
    system_->MessageBox(kRowsKeptRefused, kRowsKeptTitle, forms::MessageButtons::Ok,
                        forms::DefaultButton::First);
    return;
  }
  if (host_.SetRowsKept) {
    const settings::FileResult saved = host_.SetRowsKept(*rows);
    if (!saved.Ok()) Tell(saved.Text());
  }
  // Shows the effect at once, for a smaller limit may have made the log let rows go.
  Refresh();
}

void LogWindow::AskMemoryKept() {
  const std::optional<std::string> answer = system_->InputBox(
      kMemoryKeptPrompt, kMemoryKeptTitle, Grouped(log_->MemoryKeptMb(), regional_));
  if (!answer) return;
  const std::optional<std::size_t> megabytes = WholeNumber(*answer, regional_);
  if (!megabytes || *megabytes < capture::kFewestMemoryKeptMb ||
      *megabytes > capture::kMostMemoryKeptMb) {
    system_->MessageBox(kMemoryKeptRefused, kMemoryKeptTitle, forms::MessageButtons::Ok,
                        forms::DefaultButton::First);
    return;
  }
  // A failure reported here concerns remembering the value, so the refresh below runs in either
  // case.
  if (host_.SetMemoryKept) {
    const settings::FileResult saved = host_.SetMemoryKept(*megabytes);
    if (!saved.Ok()) Tell(saved.Text());
  }
  Refresh();
}

}  // namespace logwindow
