/*
 * Builds the rate graph's form, wires its controls to the window's methods and redraws the plot
 * from the history it was given. The zoom index picks the span, and Refresh carries it to the
 * plot, the menu items and the status line, so whatever changes the zoom has to call Refresh
 * afterwards. Open starts the timer that repeats this and Close stops it. Closing only hides the
 * form, which keeps the control references held in the design usable for the next Open.
 */
#include "rateswindow/rates_window.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include "platform/files/replacement_file.h"
#include "platform/files/save_rule.h"
#include "platform/forms/key_codes.h"
#include "platform/result/result.h"

namespace rateswindow {
namespace {

constexpr forms::Twips kMargin = 120;
constexpr forms::Twips kLine = 300;
constexpr forms::Twips kButtonWidth = 1800;

RatesDesign CreateRatesDesign(forms::WindowSystem& system) {
  forms::Form& form = system.CreateForm("PellowRates");
  form.SetCaption(kRatesCaption);
  form.SetFont(forms::Font{});
  forms::Plot& plot = form.AddPlot("RatesPlot");
  plot.SetCaption("Datagrams and bits a second, in and out");
  plot.SetAxes(RateAxes());
  forms::Label& status = form.AddLabel("StatusLbl");
  forms::CommandButton& save = form.AddButton("SaveCmd");
  save.SetCaption("Save as &PNG\x85");
  forms::MenuItem& menuFile = form.AddMenu("menuFile", "&File");
  forms::MenuItem& menuSavePng = form.AddMenuItem(menuFile, "menuSavePng", "Save as &PNG\x85");
  menuSavePng.SetShortcut('S');
  forms::MenuItem& menuClose = form.AddMenuItem(menuFile, "menuClose", "&Close");
  forms::MenuItem& menuView = form.AddMenu("menuView", "&View");
  forms::MenuItem& menuZoomIn = form.AddMenuItem(menuView, "menuZoomIn", "Zoom &In");
  menuZoomIn.SetShortcut('I');
  forms::MenuItem& menuZoomOut = form.AddMenuItem(menuView, "menuZoomOut", "Zoom &Out");
  menuZoomOut.SetShortcut('U');
  forms::Timer& refresh = form.AddTimer("RefreshTimer");
  refresh.SetInterval(kRatesRefreshMs);
  form.Move(3240, 3240, form.Width(), form.Height());
  form.SetClientSize(10080, 6000);
  // Filled by position, in the order RatesDesign declares its members. Two menu items swapped here
  // would still compile and leave each wired to the other's action.
  return RatesDesign{form,      plot,     status,     save,        menuFile, menuSavePng,
                     menuClose, menuView, menuZoomIn, menuZoomOut, refresh};
}

// Compares the last four characters in lower case, so "a.PNG" passes. The cast to unsigned char is
// needed because tolower is undefined for negative values, which bytes beyond ASCII can be.
bool EndsWithPng(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
}

}  // namespace

RatesWindow::RatesWindow(forms::WindowSystem& system, const capture::RateHistory& history,
                         settings::Placement& placement,
                         std::optional<settings::ToolWindow> remembered, RatesHost host)
    : system_(&system),
      history_(&history),
      place_(placement, remembered),
      host_(std::move(host)),
      design_(CreateRatesDesign(system)) {
  // The handlers are attached to controls in design_, so this has to follow its initialisation.
  // They capture this, which is why the class cannot be copied.
  Wire();
  Arrange();
}

void RatesWindow::Wire() {
  const RatesDesign& d = design_;
  d.form.OnResize = [this] { Arrange(); };
  d.form.OnUnload = [this](bool& cancel) {
    // Cancelling the unload keeps the form alive; Close then hides it and stops the timer.
    cancel = true;
    Close();
  };
  d.RefreshTimer.OnTimer = [this] { Refresh(); };
  d.SaveCmd.Click = [this](int) { SavePng(); };
  d.SaveCmd.KeyPress = [this](int, int& keyAscii) {
    if (keyAscii != forms::kKeyEscape) return;
    // Zeroing the key marks it as used up before the window hides.
    keyAscii = 0;
    Close();
  };
  d.menuSavePng.Click = [this](int) { SavePng(); };
  d.menuClose.Click = [this](int) { Close(); };
  d.menuZoomIn.Click = [this](int) { ZoomIn(); };
  d.menuZoomOut.Click = [this](int) { ZoomOut(); };
}

void RatesWindow::Arrange() {
  const RatesDesign& d = design_;
  // The minimum sizes keep the widths and heights worked out below positive when the form is made
  // very small.
  const forms::Twips width = std::max<forms::Twips>(d.form.ScaleWidth(), 4000);
  const forms::Twips height = std::max<forms::Twips>(d.form.ScaleHeight(), 2400);
  const forms::Twips bottom = height - kMargin - kLine;
  d.SaveCmd.Move(width - kMargin - kButtonWidth, bottom, kButtonWidth, kLine);
  // With a width of 10080 the button starts at 8160 and this label runs from 120 to 8040, leaving
  // one margin between them.
  d.StatusLbl.Move(kMargin, bottom + 45, width - 3 * kMargin - kButtonWidth, kLine - 45);
  d.RatesPlot.Move(kMargin, kMargin, width - 2 * kMargin, bottom - 2 * kMargin);
}

void RatesWindow::Open() {
  // Drawn before the form is shown, so it doesn't appear with the figures of its last showing.
  Refresh();
  // The timer and the focus are left alone when the place reports that it did not open the form.
  if (!place_.Open(Form())) return;
  Arrange();
  design_.RefreshTimer.SetEnabled(true);
  design_.SaveCmd.SetFocus();
}

void RatesWindow::Close() {
  // A hidden form has nothing to stop or hide, so a repeated Close does nothing.
  if (!Form().Visible()) return;
  design_.RefreshTimer.SetEnabled(false);
  place_.Hide(Form());
}

void RatesWindow::RememberPlace() { place_.Remember(Form()); }

void RatesWindow::Refresh() {
  // Without a Now function the graph ends at the newest entry of the history.
  const std::int64_t now = host_.Now ? host_.Now() : history_->NewestNs();
  const RateSpan& span = kRateSpans[zoom_];
  design_.RatesPlot.SetSeries(RateSeries(*history_, now, span));
  // Each item is greyed at its end of the table: with three spans, Zoom In is off at index 2 and
  // Zoom Out at 0.
  design_.menuZoomIn.SetEnabled(zoom_ + 1 < kRateSpanCount);
  design_.menuZoomOut.SetEnabled(zoom_ > 0);
  design_.StatusLbl.SetCaption(std::string("Showing ") + span.text);
}

void RatesWindow::ZoomIn() {
  // Clamped here as well, so a call at the last span leaves the index inside kRateSpans.
  zoom_ = std::min(zoom_ + 1, kRateSpanCount - 1);
  Refresh();
}

void RatesWindow::ZoomOut() {
  zoom_ = std::max(zoom_ - 1, 0);
  Refresh();
}

void RatesWindow::SavePng() {
  // Brings the plot up to this moment, so the picture doesn't lag by up to one timer interval.
  Refresh();
  forms::SaveFileRequest request;
  request.title = kSavePictureTitle;
  // The file name is appended as it is, so the folder text has to bring its own trailing slash.
  request.suggestedPath =
      (host_.SaveFolder ? host_.SaveFolder() : std::string()) + "pellow-rates.png";
  request.types = {{"PNG images", "png"}};
  std::optional<std::string> path = system_->SaveFileName(request);
  if (!path) return;
  if (!EndsWithPng(*path)) *path += ".png";
  // Whole or not at all, through the one atomic replace, which follows no planted link; a
  // failure names its reason.
  const std::optional<std::string> png = system_->Picture(design_.RatesPlot);
  // A plot that gave no picture becomes a failed result too, so both failures end in the one
  // message below.
  const result::Result<> saved = png ? files::ReplaceFile(*path, *png)
                                     : result::Result<>::Fail("the plot could not be drawn", EIO);
  if (!saved) {
    system_->MessageBox(
        "Could Not Save " + *path + ": " + files::FailureReason(saved.Error()) + ".", kRatesCaption,
        forms::MessageButtons::Ok, forms::DefaultButton::First);
  }
}

}  // namespace rateswindow
