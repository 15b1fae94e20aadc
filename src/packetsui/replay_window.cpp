#include "packetsui/replay_window.h"

#include <algorithm>

#include "packetsui/replay_choice.h"
#include "platform/forms/key_codes.h"
#include "platform/forms/services.h"

namespace packetsui {
namespace {

// The most batches one tick sends: a tick that finds more due (the program was busy) leaves them
// to the next, which the schedule catches up.
constexpr int kBatchesPerTick = 100;

// A single-line box still takes a pasted line break.
std::string LineText(const std::string& text) { return text.substr(0, text.find('\r')); }

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ReplayWindow::FocusedHere(const forms::Control& control) const {
  return design_.form.System().FocusedControl() == &control;
}

ReplayWindow::ReplayWindow(forms::WindowSystem& system, settings::Placement& placement,
                           ReplayHost host)
    : design_(CreateReplayDesign(system)),
      place_(placement, settings::ToolWindow::Replay),
      host_(std::move(host)) {
  Wire();
}

ReplayWindow::~ReplayWindow() = default;

void ReplayWindow::Wire() {
  // Enter in a box starts (as the Start button would); Esc anywhere closes the window.
  const auto keys = [this](bool box) {
    return [this, box](int, int& key) {
      if (key == forms::kKeyEscape) {
        key = 0;
        Close();
      } else if (box && key == forms::kKeyEnter) {
        key = 0;
        Start();
      }
    };
  };
  for (forms::TextBox* box : {&design_.fileTB, &design_.toTB, &design_.speedTB, &design_.rateTB,
                              &design_.sourcePortTB, &design_.destinationPortTB, &design_.loopTB}) {
    box->KeyPress = keys(true);
  }
  for (forms::CommandButton* button :
       {&design_.browseCmd, &design_.startCmd, &design_.stopCmd, &design_.closeCmd}) {
    button->KeyPress = keys(false);
  }
  design_.browseCmd.Click = [this](int) { Browse(); };
  design_.startCmd.Click = [this](int) { Start(); };
  design_.stopCmd.Click = [this](int) { Stop(); };
  design_.closeCmd.Click = [this](int) { Close(); };
  design_.replayTimer.OnTimer = [this] { Tick(); };
  design_.form.OnResize = [this] { ArrangeReplay(design_); };
  design_.form.OnUnload = [this](bool& cancel) {
    cancel = true;
    Close();
  };
}

void ReplayWindow::Open() {
  if (!place_.Open(Form())) return;
  ArrangeReplay(design_);
  design_.fileTB.SetFocus();
}

void ReplayWindow::Close() {
  if (!Form().Visible()) return;
  Stop();
  place_.Hide(Form());
}

void ReplayWindow::RememberPlace() { place_.Remember(Form()); }

void ReplayWindow::Browse() {
  forms::SaveFileRequest request;
  request.title = "Replay a Capture";
  request.types = {{"Capture files", "pcap pcapng"}};
  const std::optional<std::string> path = Form().System().OpenFileName(request);
  if (!path) return;
  design_.fileTB.SetText(*path);
  design_.startCmd.SetFocus();
}

void ReplayWindow::Start() {
  if (Replaying()) return;
  if (host_.othersSending && host_.othersSending()) {
    Progress("Stop the sending at a rate first.");
    return;
  }
  const ReplayBoxes boxes{
      LineText(design_.fileTB.Text()),       LineText(design_.toTB.Text()),
      LineText(design_.speedTB.Text()),      LineText(design_.rateTB.Text()),
      LineText(design_.sourcePortTB.Text()), LineText(design_.destinationPortTB.Text()),
      LineText(design_.loopTB.Text())};
  std::string fault;
  const std::optional<ReplayChoice> choice = ReadReplayBoxes(boxes, fault);
  if (!choice) {
    Progress(fault);
    return;
  }
  std::optional<udp::NetAddress> to = choice->to;
  if (!to) {
    to = host_.peer(fault);
    if (!to) {
      Progress(fault);
      return;
    }
  }
  replayer_ = packets::Replayer::Open(choice->options, fault);
  if (!replayer_) {
    Progress(fault);
    design_.countsLbl.SetCaption("");
    return;
  }
  options_ = choice->options;
  target_ = *to;
  port_ = host_.openPort(target_);
  failureNote_.clear();
  replayer_->onFailure = [this](int code) {
    // Every failure is a row of the log with its code; the progress line names the last one.
    failureNote_ = "; last failure " + std::to_string(code);
  };
  design_.countsLbl.SetCaption(CountsText());
  replayer_->Start(host_.steadyNs());
  progressNs_ = 0;
  // A button that goes grey hands the focus on, so that keys still reach the window.
  const bool onStart = FocusedHere(design_.startCmd);
  design_.startCmd.SetEnabled(false);
  design_.stopCmd.SetEnabled(true);
  if (onStart) design_.stopCmd.SetFocus();
  design_.replayTimer.SetEnabled(true);
  if (host_.onReplaying) host_.onReplaying(true);
  Tick();
}

void ReplayWindow::Stop() {
  if (Replaying()) End("Stopped: ");
}

std::string ReplayWindow::CountsText() const {
  const packets::CaptureCounts& counts = replayer_->Counts();
  std::string text =
      std::to_string(counts.file.frames) + (counts.file.frames == 1 ? " frame" : " frames") +
      " in " + FileName(options_.path) + ": " + std::to_string(counts.datagrams) + " to replay";
  if (counts.filtered > 0) text += ", " + std::to_string(counts.filtered) + " of other ports";
  if (counts.file.Skipped() > 0) text += ", " + counts.file.SkippedText();
  return text;
}

void ReplayWindow::End(const std::string& how) {
  design_.replayTimer.SetEnabled(false);
  std::string text = how + replayer_->Tally().SummaryText(host_.steadyNs()) + " to " +
                     target_.Text() + failureNote_;
  if (!replayer_->Fault().empty()) text += "; " + replayer_->Fault();
  Progress(text);
  replayer_.reset();
  port_.reset();
  const bool onStop = FocusedHere(design_.stopCmd);
  design_.startCmd.SetEnabled(true);
  design_.stopCmd.SetEnabled(false);
  if (onStop) design_.startCmd.SetFocus();
  if (host_.onReplaying) host_.onReplaying(false);
}

void ReplayWindow::Tick() {
  if (!Replaying()) return;
  for (int batch = 0; batch < kBatchesPerTick; ++batch) {
    const std::int64_t now = host_.steadyNs();
    if (replayer_->Finished() || replayer_->NextDueNs() > now) break;
    const std::uint64_t before = replayer_->Tally().Sent() + replayer_->Tally().Failed();
    replayer_->SendDue(now, *port_);
    // A full queue: the rest waits for the next tick.
    if (replayer_->Tally().Sent() + replayer_->Tally().Failed() == before) break;
  }
  if (replayer_->Finished()) {
    End("Done: ");
    return;
  }
  const std::int64_t now = host_.steadyNs();
  if (progressNs_ != 0 && now - progressNs_ < std::int64_t{kReplayProgressMs} * 1'000'000) return;
  progressNs_ = now;
  std::string text = replayer_->Tally().LiveText(now) + failureNote_;
  const std::uint64_t loops = options_.loops;
  if (loops != 1) {
    text += ", loop " + std::to_string(replayer_->LoopsDone() + 1);
    if (loops > 1) text += " of " + std::to_string(loops);
  }
  const std::uint64_t perLoop = replayer_->Counts().datagrams;
  if (loops != 0 && perLoop > 0) {
    // How far over all the loops: what was sent or given up, of all there is to send.
    const std::uint64_t done = replayer_->Tally().Sent() + replayer_->Tally().Failed();
    const long double whole = static_cast<long double>(perLoop) * static_cast<long double>(loops);
    text += ", " +
            std::to_string(std::min<int>(
                100, static_cast<int>(static_cast<long double>(done) * 100 / whole))) +
            " %";
  }
  Progress(text);
}

}  // namespace packetsui
