#include "linkui/link_tester.h"

#include <utility>

namespace linkui {

LinkTester::LinkTester(session::EndpointLink& link, linktest::EngineOptions options)
    : link_(&link), engine_([this, &options] {
        options.send = [this](std::span<const char> probe) {
          return peer_ && link_->SendTo(*peer_, probe);
        };
        return std::move(options);
      }()) {}

std::string LinkTester::Start(const linktest::ProbeSettings& settings) {
  if (busy_) return "A link test is running.";
  if (const auto fault = linktest::CheckSettings(settings)) return linktest::FaultText(*fault);
  session::PeerChoice choice = link_->TestPeer();
  if (!choice.peer) return choice.refusal;
  peer_ = choice.peer;
  restoreCaptureAll_ = link_->CaptureAll();
  link_->SetCaptureAll(true);
  // Whatever was read before the test is not an echo of it.
  link_->ReadWaiting();
  if (!engine_.Start(settings)) {
    link_->SetCaptureAll(restoreCaptureAll_);
    return linktest::FaultText(linktest::SettingsFault::kRate);
  }
  busy_ = true;
  return {};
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
  engine_.Poll();
  if (engine_.State() != linktest::RunState::kFinished) return false;
  Finish();
  return true;
}

void LinkTester::Receive(std::span<const char> bytes, linktest::Nanos arrival) {
  if (busy_) engine_.Receive(bytes, arrival);
}

void LinkTester::Finish() {
  busy_ = false;
  link_->SetCaptureAll(restoreCaptureAll_);
}

}  // namespace linkui
