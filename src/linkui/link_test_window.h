#pragma once
// "Pellow Link Test", the link test's window: the probe settings in four boxes, STAMP probes
// (RFC 8762) or Pellow's own and whether the reflector is stateless, Start and Stop,
// the results while the test runs (refreshed a few times a second, never per datagram), a plot
// of round trip and loss over the run, Copy (also Ctrl+C) as text and Save as JSON. Its place
// and the probe settings of the last start are remembered (KDZui.dat, EX.dat).
//
// Keys: Tab through the boxes and buttons; Alt+S Start, Alt+T Stop, Alt+C Copy, Alt+V Save;
// Enter in a box starts; Ctrl+C copies the results (a box's selection, when it has one); Esc
// closes the window, which stops a running test.

#include <array>
#include <functional>
#include <string>

#include "linkui/link_tester.h"
#include "linkui/probe_boxes.h"
#include "platform/forms/form.h"
#include "platform/text/regional.h"
#include "settings/extra_settings.h"
#include "settings/file_result.h"
#include "settings/placement.h"

namespace forms {
class WindowSystem;
}

namespace linkui {

inline constexpr const char* kLinkTestCaption = "Pellow Link Test";

// What the window needs of the program around it.
struct LinkWindowHost {
  settings::ExtraSettings* extra = nullptr;         // the probe settings' record (EX.dat)
  std::function<settings::FileResult()> saveExtra;  // writes EX.dat
  settings::Placement* placement = nullptr;
  text::RegionalSettings regional;
};

class LinkTestWindow {
 public:
  LinkTestWindow(forms::WindowSystem& system, LinkTester& tester, LinkWindowHost host);
  LinkTestWindow(const LinkTestWindow&) = delete;
  LinkTestWindow& operator=(const LinkTestWindow&) = delete;

  forms::Form& Window() const { return *form_; }

  // Link > Test: shows the window where it was last left (its design place the first time),
  // the boxes holding EX.dat's probe settings when it first opens.
  void Open();
  // The endpoint is about to stop or start again: a running test ends here and says why.
  void EndpointStopping();
  // The program ends: a running test ends at once; a shown window's place is remembered.
  void ProgramEnding();
  // A shown window's place is remembered, for the placement file.
  void RememberPlace();

  // Every datagram the endpoint reads while the test runs.
  LinkTester& Tester() const { return *tester_; }

  // --- Controls, for tests ------------------------------------------------------------------
  forms::TextBox& Box(ProbeBox box) const { return *boxes_[static_cast<std::size_t>(box)]; }
  forms::TextBox& DscpBox() const { return *dscp_; }
  forms::CheckBox& StampCheck() const { return *stamp_; }
  forms::CheckBox& StatelessCheck() const { return *stateless_; }
  forms::CommandButton& StartButton() const { return *start_; }
  forms::CommandButton& StopButton() const { return *stop_; }
  forms::CommandButton& CopyButton() const { return *copy_; }
  forms::CommandButton& SaveButton() const { return *save_; }
  forms::Label& StatusLabel() const { return *status_; }
  // The three columns of results: counts, round trips, rates.
  forms::Label& ResultsLabel(int column) const {
    return *results_[static_cast<std::size_t>(column)];
  }
  forms::Plot& PlotControl() const { return *plot_; }
  forms::Timer& PollTimer() const { return *pollTimer_; }

 private:
  void Build();
  void Arrange();
  void StartClick();
  void StopClick();
  void CopyClick();
  void SaveClick();
  void PollTick();
  // Shows the latest figures and plot.
  void ShowResults();
  void ShowState();
  void Say(const std::string& status);
  void KeyPress(forms::Control& control, int& keyAscii);
  ProbeTexts BoxTexts() const;

  forms::Form* form_;
  LinkTester* tester_;
  LinkWindowHost host_;
  bool filled_ = false;       // the boxes were filled from EX.dat
  bool focusParked_ = false;  // the keyboard was moved to Copy while the test went on

  std::array<forms::TextBox*, 4> boxes_{};
  forms::TextBox* dscp_ = nullptr;
  forms::CheckBox* stamp_ = nullptr;
  forms::CheckBox* stateless_ = nullptr;
  forms::CommandButton* start_ = nullptr;
  forms::CommandButton* stop_ = nullptr;
  forms::CommandButton* copy_ = nullptr;
  forms::CommandButton* save_ = nullptr;
  forms::Label* status_ = nullptr;
  std::array<forms::Label*, 3> results_{};
  forms::Plot* plot_ = nullptr;
  forms::Timer* pollTimer_ = nullptr;
  forms::Timer* showTimer_ = nullptr;
};

}  // namespace linkui
