#include "linkui/link_test_window.h"

#include <algorithm>
#include <utility>

#include "linktest/results_format.h"
#include "linkui/results_view.h"
#include "placement/window_placement.h"
#include "platform/files/replacement_file.h"
#include "platform/files/save_rule.h"
#include "platform/forms/key_codes.h"
#include "platform/forms/window_system.h"
#include "settings/strict_value.h"

namespace linkui {
namespace {

// The design, in twips.
constexpr forms::Twips kMargin = 120;
constexpr forms::Twips kClientWidth = 10080;
constexpr forms::Twips kClientHeight = 9300;
constexpr forms::Twips kRowHeight = 420;
constexpr forms::Twips kBoxHeight = 315;
constexpr forms::Twips kCheckTop = kMargin + 2 * kRowHeight;
constexpr forms::Twips kButtonTop = 1440;
constexpr forms::Twips kButtonWidth = 1335;
constexpr forms::Twips kButtonHeight = 375;
// The status line lies in the window's foot band, which stays in view when the window is
// smaller than its design and the rest scrolls: two lines, with half a margin above and below.
constexpr forms::Twips kStatusHeight = 480;
constexpr forms::Twips kBandHeight = kStatusHeight + kMargin;
constexpr forms::Twips kResultsTop = 1950;
constexpr forms::Twips kLabelRoom = 30;  // beside a label's text, for the rounding of its pixels
constexpr forms::Twips kPlotMinimumWidth = 2400;
constexpr forms::Twips kPlotMinimumHeight = 1200;

constexpr int kPollMs = 1;    // the engine's own pace: at least every millisecond
constexpr int kShowMs = 250;  // the figures and the plot: four times a second

struct BoxDesign {
  const char* label;
  const char* name;
  int maxLength;
};
constexpr BoxDesign kBoxes[] = {
    // Access keys clear of the buttons' (Start S, Stop T, Copy C, Save V).
    {"&Probes per second:", "LTrate", 12},
    {"Probe si&ze (bytes):", "LTsize", 4},
    {"Cou&nt (0 = until stopped):", "LTcount", 16},
    {"T&imeout (ms):", "LTtimeout", 5},
};

}  // namespace

LinkTestWindow::LinkTestWindow(forms::WindowSystem& system, LinkTester& tester, LinkWindowHost host)
    : form_(&system.CreateForm("LinkUI")), tester_(&tester), host_(std::move(host)) {
  Build();
}

void LinkTestWindow::Build() {
  forms::Form& form = *form_;
  form.SetCaption(kLinkTestCaption);
  form.SetBackColor(forms::Color::System(forms::kSystemColorMenu));
  form.SetFont(forms::Font{});

  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const forms::Twips left = i % 2 == 0 ? kMargin : 5040;
    const forms::Twips top = kMargin + static_cast<forms::Twips>(i / 2) * kRowHeight;
    forms::Label& label = form.AddLabel(std::string(kBoxes[i].name) + "Lbl");
    label.Move(left, top + 30, 3180, 255);
    label.SetCaption(kBoxes[i].label);
    label.SetUseMnemonic(true);
    forms::TextBox& box = form.AddTextBox(std::string(kBoxes[i].name) + "TB");
    box.Move(left + 3240, top, 1440, kBoxHeight);
    box.SetMaxLength(kBoxes[i].maxLength);
    box.SetLabelledBy(&label);
    boxes_[i] = &box;
  }

  stamp_ = &form.AddCheckBox("LTstampChk");
  stamp_->Move(kMargin, kCheckTop, 4680, 285);
  stamp_->SetCaption("STA&MP probes (RFC 8762)");
  stateless_ = &form.AddCheckBox("LTstatelessChk");
  stateless_->Move(5040, kCheckTop, 4680, 285);
  stateless_->SetCaption("State&less reflector");

  const auto button = [&](const char* name, const char* caption, int place) {
    forms::CommandButton& b = form.AddButton(name);
    b.Move(kMargin + static_cast<forms::Twips>(place) * (kButtonWidth + 120), kButtonTop,
           kButtonWidth, kButtonHeight);
    b.SetCaption(caption);
    return &b;
  };
  start_ = button("LTstartCMD", "&Start", 0);
  stop_ = button("LTstopCMD", "S&top", 1);
  copy_ = button("LTcopyCMD", "&Copy", 2);
  save_ = button("LTsaveCMD", "Sa&ve\x85", 3);

  // Beside the buttons: the probes' DSCP (D, clear of every other access key here).
  forms::Label& dscpLabel = form.AddLabel("LTdscpLbl");
  dscpLabel.Move(6060, kButtonTop + 60, 2280, 255);
  dscpLabel.SetCaption("&DSCP (0 to 63):");
  dscpLabel.SetUseMnemonic(true);
  dscp_ = &form.AddTextBox("LTdscpTB");
  dscp_->Move(8400, kButtonTop + 30, 720, kBoxHeight);
  dscp_->SetMaxLength(2);
  dscp_->SetLabelledBy(&dscpLabel);
  dscp_->SetText("0");

  status_ = &form.AddLabel("LTstatusLbl");
  status_->SetForeColor(forms::Color::Rgb(0, 0, 128));

  for (std::size_t i = 0; i < results_.size(); ++i) {
    static constexpr const char* kNames[] = {"LTcountsLbl", "LTrttLbl", "LTratesLbl"};
    results_[i] = &form.AddLabel(kNames[i]);
  }

  plot_ = &form.AddPlot("LTplot");
  plot_->SetCaption("Round trip and loss over the test");

  pollTimer_ = &form.AddTimer("LTpollTimer");
  pollTimer_->SetInterval(kPollMs);
  showTimer_ = &form.AddTimer("LTshowTimer");
  showTimer_->SetInterval(kShowMs);

  form.Move(1200, 900, form.Width(), form.Height());
  form.SetClientSize(kClientWidth, kClientHeight);
  // Smaller than its design (a small screen's work area), the window scrolls: squeezed, the plot
  // would cut its axes' titles and its legend. The status line stays in view below what scrolls.
  form.SetContentMinimum(kClientWidth, kClientHeight);
  form.SetFootBand(kBandHeight, {status_});
  Arrange();

  stamp_->Click = [this](int) { ShowState(); };
  start_->Click = [this](int) { StartClick(); };
  stop_->Click = [this](int) { StopClick(); };
  copy_->Click = [this](int) { CopyClick(); };
  save_->Click = [this](int) { SaveClick(); };
  pollTimer_->OnTimer = [this] { PollTick(); };
  showTimer_->OnTimer = [this] { ShowResults(); };
  for (const auto& control : form.Controls()) {
    forms::Control* c = control.get();
    c->KeyPress = [this, c](int, int& key) { KeyPress(*c, key); };
  }
  form.OnResize = [this] { Arrange(); };
  form.OnUnload = [this](bool&) {
    // Closing stops a running test; the last echoes still come in while the window is away.
    tester_->Stop();
    if (host_.placement != nullptr) {
      settings::RememberToolWindow(*host_.placement, settings::ToolWindow::LinkTest, *form_);
    }
  };
  ShowResults();
  ShowState();
  Say("Ready: probes go from the endpoint's own socket to its peer.");
}

// The figures as tall as their ten lines in the window's font, each column as wide as its
// widest figures in it, the room left over between them; the plot takes what the window has
// below them.
void LinkTestWindow::Arrange() {
  const forms::Twips figures = form_->TextHeight("0\r0\r0\r0\r0\r0\r0\r0\r0\r0");
  const std::array<std::string, 3> widest = ResultColumns(WidestResults());
  std::array<forms::Twips, 3> widths{};
  forms::Twips used = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    widths[i] = form_->TextWidth(widest[i]) + kLabelRoom;
    used += widths[i];
  }
  // A font wider than the design's keeps the figures whole too (with the margins and two gaps
  // of one at least): the window then scrolls sideways rather than cut them.
  form_->SetContentMinimum(std::max(kClientWidth, used + 4 * kMargin), kClientHeight);
  const forms::Twips inner = form_->ArrangedWidth() - 2 * kMargin;
  const forms::Twips gap = std::max<forms::Twips>((inner - used) / 2, kMargin);
  forms::Twips left = kMargin;
  for (std::size_t i = 0; i < results_.size(); ++i) {
    results_[i]->Move(left, kResultsTop, widths[i], figures);
    left += widths[i] + gap;
  }
  const forms::Twips top = kResultsTop + figures + kMargin;
  // The arrangement's client: the window's, or the content minimum the view scrolls over; the
  // status line across the window as it shows, in the band at its foot.
  const forms::Twips width = std::max(form_->ArrangedWidth() - 2 * kMargin, kPlotMinimumWidth);
  const forms::Twips height =
      std::max(form_->ArrangedHeight() - kBandHeight - kMargin / 2 - top, kPlotMinimumHeight);
  plot_->Move(kMargin, top, width, height);
  status_->Move(kMargin, form_->FootBandTop() + kMargin / 2,
                std::max(form_->ScaleWidth() - 2 * kMargin, kMargin), kStatusHeight);
}

void LinkTestWindow::Open() {
  if (!filled_ && host_.extra != nullptr) {
    const ProbeTexts texts = TextsOf(*host_.extra, host_.regional);
    for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->SetText(texts[i]);
    dscp_->SetText(DscpTextOf(*host_.extra));
    stamp_->SetValue(StampProbes(*host_.extra) ? forms::CheckValue::Checked
                                               : forms::CheckValue::Unchecked);
    stateless_->SetValue(host_.extra->LinkStateless ? forms::CheckValue::Checked
                                                    : forms::CheckValue::Unchecked);
    filled_ = true;
    ShowState();
  }
  if (form_->Visible()) {
    form_->Show();  // to the front
    return;
  }
  if (host_.placement != nullptr) {
    settings::ToolWindowOpen(*host_.placement, settings::ToolWindow::LinkTest, *form_);
  } else {
    form_->Show();
  }
  // A place applied before the form was loaded raises no resize (a design cut to a small
  // screen): fit the controls to it, the status line into the band at the window's foot.
  Arrange();
  // The keyboard starts on Start, not on whatever had it when the window was left: keys typed
  // at once then go to no box by mistake (the boxes have their access keys).
  start_->SetFocus();
}

ProbeTexts LinkTestWindow::BoxTexts() const {
  ProbeTexts texts;
  for (std::size_t i = 0; i < boxes_.size(); ++i) texts[i] = boxes_[i]->Text();
  return texts;
}

void LinkTestWindow::StartClick() {
  if (tester_->Busy()) return;
  const bool stamp = stamp_->Value() == forms::CheckValue::Checked;
  // A STAMP probe is 44 bytes at least: a smaller size is raised to it, and the status says so.
  std::string raised;
  if (stamp) {
    const std::optional<double> size =
        settings::StrictValue(Box(ProbeBox::kSize).Text(), host_.regional);
    if (size && *size >= 0 && *size < static_cast<double>(linktest::kStampPacketSize)) {
      Box(ProbeBox::kSize).SetText(std::to_string(linktest::kStampPacketSize));
      raised = " Probe size raised to " + std::to_string(linktest::kStampPacketSize) +
               " bytes, the smallest STAMP probe.";
    }
  }
  auto read = ReadBoxes(BoxTexts(), host_.regional,
                        stamp ? linktest::ProbeKind::kStamp : linktest::ProbeKind::kPellow);
  if (auto* fault = std::get_if<BoxFault>(&read)) {
    Say(fault->text);
    Box(fault->box).SetFocus();
    return;
  }
  auto probes = std::get<linktest::ProbeSettings>(read);
  const std::optional<int> dscp = ReadDscp(dscp_->Text(), host_.regional);
  if (!dscp) {
    Say(linktest::FaultText(linktest::SettingsFault::kDscp));
    dscp_->SetFocus();
    return;
  }
  probes.dscp = *dscp;
  if (stamp && stateless_->Value() == forms::CheckValue::Checked) {
    probes.reflector = linktest::ReflectorKind::kStateless;
  }
  if (const result::Result<> started = tester_->Start(probes); !started) {
    Say(started.Text());
    ShowState();
    return;
  }
  std::string status = "Running: " + std::string(stamp ? "STAMP probes" : "probes") + " to " +
                       tester_->PeerText() + "." + raised;
  if (host_.extra != nullptr) {
    Remember(probes, *host_.extra);
    if (host_.saveExtra) {
      const settings::FileResult saved = host_.saveExtra();
      if (!saved.Ok()) status += " " + saved.Text();
    }
  }
  Say(status);
  pollTimer_->SetEnabled(true);
  showTimer_->SetEnabled(true);
  ShowState();
  ShowResults();
  stop_->SetFocus();
}

void LinkTestWindow::StopClick() {
  if (!tester_->Busy()) return;
  tester_->Stop();
  // Polling at once shows the stopping or finished state without waiting for the next timer tick.
  PollTick();
}

void LinkTestWindow::PollTick() {
  if (tester_->Poll()) {
    pollTimer_->SetEnabled(false);
    showTimer_->SetEnabled(false);
    // As pellow-cli reports it: a marking changed on the path shows here.
    const linktest::LinkResults results = tester_->Snapshot();
    std::string dscp;
    if (results.settings.dscp != 0 || (results.dscpBackSeen & ~std::uint64_t{1}) != 0) {
      dscp = " DSCP: " + linktest::DscpReport(results.settings.dscp, results.dscpBackSeen) + ".";
    }
    Say("Finished: probes to " + tester_->PeerText() + "." + dscp);
    ShowResults();
    ShowState();
    start_->SetFocus();  // ready for the next test
    return;
  }
  if (!tester_->Busy()) {
    pollTimer_->SetEnabled(false);
    showTimer_->SetEnabled(false);
    ShowState();
    return;
  }
  // Stopped, or the count reached: the wait for the last echoes.
  if (stop_->Enabled() && tester_->State() != linktest::RunState::kRunning) {
    Say("Stopping: waiting for the last echoes from " + tester_->PeerText() + ".");
    ShowState();
  }
}

void LinkTestWindow::EndpointStopping() {
  if (!tester_->Busy()) return;
  tester_->Abort();
  pollTimer_->SetEnabled(false);
  showTimer_->SetEnabled(false);
  Say("Stopped: the endpoint stopped or started again.");
  ShowResults();
  ShowState();
  start_->SetFocus();
}

void LinkTestWindow::ProgramEnding() {
  // Abort does nothing when no test is busy, so no check is needed. The display is not refreshed,
  // as the program is ending.
  tester_->Abort();
  pollTimer_->SetEnabled(false);
  showTimer_->SetEnabled(false);
  RememberPlace();
}

void LinkTestWindow::RememberPlace() {
  // A hidden window is skipped: its place was recorded when it unloaded, or it has not been
  // opened.
  if (form_->Visible() && host_.placement != nullptr) {
    settings::RememberToolWindow(*host_.placement, settings::ToolWindow::LinkTest, *form_);
  }
}

void LinkTestWindow::ShowResults() {
  const linktest::LinkResults results = tester_->Snapshot();
  const std::array<std::string, 3> columns = ResultColumns(results);
  for (std::size_t i = 0; i < results_.size(); ++i) results_[i]->SetCaption(columns[i]);
  const std::vector<linktest::SeriesPoint> series = tester_->Series();
  std::vector<forms::PlotSeries> plotted = PlotSeriesOf(series);
  // The axes are worked out first, because the next line moves the series away.
  plot_->SetAxes(PlotAxesOf(plotted));
  plot_->SetSeries(std::move(plotted));
}

void LinkTestWindow::ShowState() {
  const linktest::RunState state = tester_->State();
  const bool running = state == linktest::RunState::kRunning;
  const bool busy = tester_->Busy();
  const bool hadFocus = form_->System().FocusedControl() != nullptr &&
                        &form_->System().FocusedControl()->Owner() == form_;
  for (forms::TextBox* box : boxes_) box->SetEnabled(!busy);
  dscp_->SetEnabled(!busy);
  stamp_->SetEnabled(!busy);
  stateless_->SetEnabled(!busy && stamp_->Value() == forms::CheckValue::Checked);
  start_->SetEnabled(!busy);
  stop_->SetEnabled(running);
  copy_->SetEnabled(state != linktest::RunState::kIdle);
  save_->SetEnabled(state == linktest::RunState::kFinished);
  // The keyboard stays on the window when the control that had it was switched off: on Copy
  // while the test goes on, then back on Start.
  forms::Control* focused = form_->System().FocusedControl();
  const bool lost = focused == nullptr || !focused->AcceptsInput();
  if (hadFocus && form_->Visible() && (lost || (!busy && focusParked_ && focused == copy_))) {
    (busy ? static_cast<forms::Control*>(copy_) : start_)->SetFocus();
    focusParked_ = busy;
  } else if (focused != copy_) {
    focusParked_ = false;
  }
}

void LinkTestWindow::Say(const std::string& status) { status_->SetCaption(status); }

void LinkTestWindow::CopyClick() {
  const linktest::LinkResults results = tester_->Snapshot();
  // Ctrl+C gets here even while the Copy button is disabled, so the idle state is checked again.
  if (results.state == linktest::RunState::kIdle) return;
  form_->System().SetClipboardText(linktest::ResultsText(results));
  Say("Results copied as text.");
}

void LinkTestWindow::SaveClick() {
  const linktest::LinkResults results = tester_->Snapshot();
  if (results.state != linktest::RunState::kFinished) return;
  const std::vector<linktest::SeriesPoint> series = tester_->Series();
  char runId[9];
  std::snprintf(runId, sizeof runId, "%08x", results.runId);
  const std::optional<std::string> path =
      form_->System().SaveFileName({"Save Link Test Results",
                                    std::string("pellow-linktest-") + runId + ".json",
                                    {{"JSON files", "json"}}});
  if (!path) return;
  // Whole or not at all, through the one atomic replace; a failure names its reason.
  const result::Result<> saved =
      files::ReplaceFile(*path, linktest::ResultsJson(results, series) + '\n');
  Say(saved ? "Saved to " + *path + "."
            : "Could Not Save " + *path + ": " + files::FailureReason(saved.Error()) + ".");
}

// Setting keyAscii to 0 swallows the key; a return without that leaves it to the control.
void LinkTestWindow::KeyPress(forms::Control& control, int& keyAscii) {
  switch (keyAscii) {
    case 3: {  // Ctrl+C
      const bool boxSelection = control.Kind() == forms::ControlKind::TextBox &&
                                static_cast<const forms::TextBox&>(control).SelLength() > 0;
      // The key is left as it is, so the box copies its own selection and not the results.
      if (boxSelection) return;
      keyAscii = 0;
      CopyClick();
      return;
    }
    case forms::kKeyEscape:
      keyAscii = 0;
      form_->RequestClose();
      return;
    case forms::kKeyEnter:
      // On a button Enter is passed on unchanged, so that it does not start a test from Copy or
      // Save.
      if (control.Kind() != forms::ControlKind::TextBox) return;
      keyAscii = 0;
      StartClick();
      return;
    default:
      return;
  }
}

}  // namespace linkui
