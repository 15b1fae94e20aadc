#include "app/opened_capture.h"

namespace app {
namespace {

// How far each window of a file opens right of and below the one it was opened from.
constexpr forms::Twips kCascade = 360;

}  // namespace

std::string CaptureFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unique_ptr<OpenedCapture> OpenedCapture::Read(
    forms::WindowSystem& system, const std::string& path, settings::Placement& placement,
    const text::RegionalSettings& regional, std::function<void(const std::string&)> openCapture,
    std::function<void(OpenedCapture&)> closed, std::string& fault) {
  std::unique_ptr<OpenedCapture> opened(new OpenedCapture());
  OpenedCapture& o = *opened;
  o.closed_ = std::move(closed);
  o.log_.SetWatcher(&o.figures_);
  const capture::FileReadResult read = capture::ReadCaptureFile(path, o.log_);
  fault = read.fault;
  o.counts_ = read.counts;
  if (!read.ok && read.counts.frames == 0) return nullptr;
  // "Now" of a file is its last datagram: its rates are those of its own last second.
  const auto now = [&o] { return o.figures_.peers.NewestNs(); };
  logwindow::LogWindow* log = nullptr;
  o.logWindow_ = std::make_unique<logwindow::LogWindow>(
      system, o.log_, placement, regional,
      logwindow::LogHost{
          .Now = now,
          .SaveFolder = [] { return std::string(); },
          .OpenPeers = [&o] { o.OpenBesideLog(*o.peersWindow_); },
          .OpenRates = [&o] { o.OpenBesideLog(*o.ratesWindow_); },
          .OpenCapture = std::move(openCapture),
      },
      logwindow::LogWindowOptions{.caption = "Pellow Log - " + CaptureFileName(path),
                                  .readOnly = true,
                                  .remembered = false,
                                  .closed = [&o] { o.Release(); }});
  log = o.logWindow_.get();
  o.peersWindow_ = std::make_unique<peerswindow::PeersWindow>(
      system, o.figures_.peers, placement, std::nullopt, regional,
      peerswindow::PeersHost{
          .Now = now,
          .SaveFolder = [] { return std::string(); },
          .FilterLog = [log](const std::string& peer) { log->FilterToPeer(peer); },
      });
  o.ratesWindow_ = std::make_unique<rateswindow::RatesWindow>(
      system, o.figures_.rates, placement, std::nullopt,
      rateswindow::RatesHost{.Now = now, .SaveFolder = [] { return std::string(); }});
  return opened;
}

void OpenedCapture::Release() {
  // Nothing reopens a file's window: its rows, figures and windows are done with.
  peersWindow_->Close();
  ratesWindow_->Close();
  logWindow_->ForgetRows();
  log_.SetRowsKept(capture::kFewestRowsKept);
  if (closed_) closed_(*this);
}

OpenedCapture::~OpenedCapture() {
  // The forms first: hidden and cut off from the view, no event or tick reaches the windows
  // below while they go; the model frees the forms themselves once the event under way returns.
  for (forms::Form* form :
       {logWindow_ ? &logWindow_->Form() : nullptr, peersWindow_ ? &peersWindow_->Form() : nullptr,
        ratesWindow_ ? &ratesWindow_->Form() : nullptr}) {
    if (form != nullptr) form->System().DestroyForm(*form);
  }
}

template <class Window>
void OpenedCapture::OpenBesideLog(Window& window) {
  if (!window.Form().Visible()) {
    const forms::Form& log = logWindow_->Form();
    window.Form().Move(log.Left() + kCascade, log.Top() + kCascade, window.Form().Width(),
                       window.Form().Height());
  }
  window.Open();
}

void OpenedCapture::ShowFrom(const forms::Form& from) {
  forms::Form& form = logWindow_->Form();
  form.Move(from.Left() + kCascade, from.Top() + kCascade, from.Width(), from.Height());
  logWindow_->Open();
  // A file's rows are all there at once: the list starts at the first of them.
  logWindow_->SetFollowing(false);
  if (logWindow_->Rows().RowCount() > 0) logWindow_->Rows().SetCurrentRow(0);
}

}  // namespace app
