#pragma once
// The traffic log's window "Pellow Log": every datagram the log keeps, a row each, the newest
// followed as it comes; the selected datagram as a hex and text dump; find and filter by bytes,
// peer and direction; copy, clear, save as .pcap or .csv; and the capture settings. Not modal:
// the main window stays usable beside it, and editors may come and go while it shows.
//
// It shows the log; it never reads or sends. The log records from start-up whether or not the
// window is open. While the window shows, its timer brings the table up to the log ten times a
// second, so the cost of a flood to the screen is one table change per refresh, not one per
// datagram, and only the rows on screen are ever drawn.
//
// Following: the list shows and selects the newest row until the operator scrolls it, moves the
// current row (a click, a navigation key other than End) or presses Space in it; End, Space
// again, or Capture > Follow Newest follow again.
//
// Keys: Esc closes the window (from any of its controls); Ctrl+F goes to the find box, Ctrl+L
// clears the log, Ctrl+C copies the selected rows as CSV lines, Ctrl+S saves.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/datagram_log.h"
#include "logwindow/log_design.h"
#include "logwindow/log_rows.h"
#include "placement/tool_window_place.h"
#include "platform/forms/window_system.h"
#include "platform/text/regional.h"
#include "settings/file_result.h"
#include "settings/placement.h"

namespace logwindow {

// What the log window needs of the program around it.
// A log of a file, which captures and remembers nothing, leaves those functions out.
struct LogHost {
  std::function<bool()> CaptureAll = {};
  // Switch capture all and remember it; the outcome of remembering.
  std::function<settings::FileResult(bool on)> SetCaptureAll = {};
  // Change the rows the log keeps and remember it; the outcome of remembering.
  std::function<settings::FileResult(std::size_t rows)> SetRowsKept = {};
  // The wall clock, nanoseconds since 1970 UTC: the rate is over the second before it.
  std::function<std::int64_t()> Now;
  // The folder Save As starts in.
  std::function<std::string()> SaveFolder;
  // What the endpoint reaches beyond unicast, for the status line ("Broadcast  Group:
  // 239.1.2.3"); empty, or no function, for none.
  std::function<std::string()> Reach = {};
  // View > Peers and View > Rates open the log's Peers and Rates windows; File > Open reads a
  // capture file (the path chosen) into a log window of its own. Without one, its item is not
  // there.
  std::function<void()> OpenPeers = {};
  std::function<void()> OpenRates = {};
  std::function<void(const std::string& path)> OpenCapture = {};
  // Change the megabytes the log keeps at most and remember it; the outcome of remembering.
  // Without one, its item is not there.
  std::function<settings::FileResult(std::size_t megabytes)> SetMemoryKept = {};
  // Brings the log's count of what the system dropped up to the endpoint's socket, before the
  // status line shows it; no function for none.
  std::function<void()> ReadSystemDrops = {};
};

// A log window of a capture file read from disk, beside the endpoint's own: its own caption,
// nothing to clear or capture, and a place its opener gives it instead of a remembered one.
struct LogWindowOptions {
  std::string caption;  // empty: "Pellow Log"
  bool readOnly = false;
  bool remembered = true;  // the place kept in KDZui.dat under LOG
  // Told once the window has closed (a file's window is then done with: its opener lets the
  // rows go).
  std::function<void()> closed = {};
};

inline constexpr const char* kOpenTitle = "Open Capture";

inline constexpr const char* kLogMenuCaption = "&Log";
inline constexpr const char* kLogMessageTitle = "Pellow Log";
inline constexpr const char* kSaveTitle = "Save Log";
inline constexpr const char* kRowsKeptTitle = "Rows Kept";
inline constexpr const char* kRowsKeptPrompt = "Rows the log keeps (1,000 to 10,000,000):";
inline constexpr const char* kRowsKeptRefused =
    "Rows Kept takes a whole number from 1,000 to 10,000,000.";
inline constexpr const char* kMemoryKeptTitle = "Memory Kept";
inline constexpr const char* kMemoryKeptPrompt = "Megabytes the log keeps at most (16 to 65,536):";
inline constexpr const char* kMemoryKeptRefused =
    "Memory Kept takes a whole number from 16 to 65,536.";
inline constexpr const char* kSaveNameRefused = "Save As takes a name ending in .pcap or .csv.";

// Rows a filter looks at in one refresh: ten refreshes a second keep up with a flood of two
// million datagrams a second, and a filter of ten million rows is done within five seconds.
inline constexpr std::size_t kFilterBudget = 200'000;

class LogWindow {
 public:
  LogWindow(forms::WindowSystem& system, capture::DatagramLog& log, settings::Placement& placement,
            text::RegionalSettings regional, LogHost host, LogWindowOptions options = {});
  LogWindow(const LogWindow&) = delete;
  LogWindow& operator=(const LogWindow&) = delete;

  const LogDesign& Design() const { return design_; }
  forms::Form& Form() const { return design_.form; }
  forms::Table& Rows() const { return design_.RowsTbl; }

  // Shows the window at its remembered place (its rows up to date, the list following the newest
  // unless paused), or brings it forward when it shows already.
  void Open();
  // Remembers its place and hides it.
  void Close();
  // For the exit: remembers the place of a window that shows.
  void RememberPlace();
  // Adds "&Log" to the main window's menu bar as an entry without items: choosing it opens the
  // log. Returns the entry.
  forms::MenuItem& AddMenuEntry(forms::Form& mainWindow);

  // Brings the table, the dump and the status line up to the log (the timer's work).
  void Refresh();

  bool Following() const { return following_; }
  void SetFollowing(bool on);

  // The commands of the menus.
  void SaveAs();
  void CopySelectedRows();
  void GoToFind();
  void ClearLog();
  void ToggleCaptureAll();
  void AskRowsKept();
  void AskMemoryKept();
  void OpenCapture();
  // Shows the rows of one peer only ("10.0.0.1:5000"), the window opened and brought forward.
  void FilterToPeer(const std::string& peer);
  // Lets every row go, a read-only window's too (its file is done with once it closed).
  void ForgetRows();

  // The sequences of the rows selected, in order; those gone from the log are left out.
  std::vector<std::uint64_t> SelectedSequences() const;

 private:
  void Wire();
  void ApplyFind();
  void FollowNewest();
  void ShowDump();
  void ShowStatus();
  void Tell(const std::string& text);
  // Esc closes from every control; true when the key was taken.
  bool TakeEscape(int& keyAscii);

  forms::WindowSystem* system_;
  capture::DatagramLog* log_;
  text::RegionalSettings regional_;
  LogHost host_;
  LogWindowOptions options_;
  settings::ToolWindowPlace place_;
  LogDesign design_;
  LogRows rows_;
  bool following_ = true;
  std::string findProblem_;
  std::optional<std::uint64_t> dumped_;  // the sequence the dump shows
};

}  // namespace logwindow
