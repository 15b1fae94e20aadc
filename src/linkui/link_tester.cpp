#include "linkui/link_tester.h"

#include <utility>

#include "capture/row_text.h"

namespace linkui {

LinkTester::LinkTester(session::EndpointLink& link, linktest::EngineOptions options)
    : link_(&link), engine_([this, &options] {
        options.send = [this](std::span<const char> probe) {
          if (!peer_) return false;
          // Marked probes carry their DSCP in the TOS byte's upper six bits, ECN 0.
          return tos_ != 0 ? link_->SendWithTos(*peer_, probe, tos_) : link_->SendTo(*peer_, probe);
        };
        return std::move(options);
      }()) {}

result::Result<> LinkTester::Start(const linktest::ProbeSettings& settings) {
  const auto refused = [](std::string text) {
    return result::Result<>::Fail(std::move(text), 0, result::FailureKind::kRefused);
  };
  if (busy_) return refused("A link test is running.");
  if (const auto fault = linktest::CheckSettings(settings)) {
    return refused(linktest::FaultText(*fault));
  }
  session::PeerChoice choice = link_->TestPeer();
  if (!choice.peer) {
    return refused(choice.refusal.empty() ? std::string(kNoTestPeerText) : choice.refusal);
  }
  // The test's echoes are its own: nothing answers them on the reader while it runs.
  link_->HoldReadAnswers(true);
  restoreCaptureAll_ = link_->CaptureAll();
  link_->SetCaptureAll(true);
  // Whatever was read before the test is not an echo of it.
  link_->ReadWaiting();
  linktest::RunLabels labels{.peer = choice.peer->Text(),
                             .local = {},
                             .started = capture::IsoLocalTime(linktest::WallNow())};
  if (!engine_.Start(settings, labels)) {
    link_->SetCaptureAll(restoreCaptureAll_);
    link_->HoldReadAnswers(false);
    return refused(linktest::FaultText(linktest::SettingsFault::kRate));
  }
  peer_ = choice.peer;
  tos_ = static_cast<std::uint8_t>(settings.dscp << 2);
  labels_ = std::move(labels);
  localAsks_ = 0;
  LearnLocal();
  systemDropped_ = 0;
  lastSystemTotal_ = link_->SystemDropped();
  busy_ = true;
  return {};
}

void LinkTester::LearnLocal() {
  // A socket that has no address after a few polls will not get one from more asking.
  constexpr int kMostAsks = 100;
  if (!labels_.local.empty() || !peer_ || localAsks_ >= kMostAsks) return;
  ++localAsks_;
  const udp::NetAddress local = link_->LocalToward(*peer_);
  if (local.Port() == 0) return;
  labels_.local = local.Text();
  engine_.Relabel(labels_);
}

void LinkTester::Stop() {
  if (busy_) engine_.Stop();
}

void LinkTester::Abort() {
  if (!busy_) return;
  engine_.Abort();
  Finish();
}

bool LinkTester::Poll() {
  if (!busy_) return false;
  link_->ReadWaiting();
  NoteSystemDrops();
  engine_.Poll();
  LearnLocal();
  if (engine_.State() != linktest::RunState::kFinished) return false;
  Finish();
  return true;
}

void LinkTester::Receive(std::span<const char> bytes, linktest::Nanos arrival,
                         std::optional<std::uint8_t> tos) {
  if (busy_) engine_.Receive(bytes, arrival, tos);
}

void LinkTester::NoteSystemDrops() {
  const std::uint64_t total = link_->SystemDropped();
  systemDropped_ += total >= lastSystemTotal_ ? total - lastSystemTotal_ : total;
  lastSystemTotal_ = total;
}

void LinkTester::Finish() {
  busy_ = false;
  link_->SetCaptureAll(restoreCaptureAll_);
  link_->HoldReadAnswers(false);
}

}  // namespace linkui
