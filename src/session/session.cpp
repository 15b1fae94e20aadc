/*
 * Keeps the settings, the endpoint and its traffic in step. Loaded settings reach the running
 * parts through ApplyExtra, the reach only at Start. Start and Stop tell the traffic first, so its
 * reader ends before the socket does. The Save methods change the running part before the file.
 */
#include "session/session.h"

#include <algorithm>

#include "session/udp_tick.h"

namespace session {

Session::Session(winsock::Winsock& sockets, udp::LookupHandoff handoff)
    : endpoint_(sockets, std::move(handoff)),
      traffic_(sockets, endpoint_),
      link_(traffic_, endpoint_),
      echo_(link_),
      echoReader_(echo_) {
  // The echo role needs the link and the reader needs the role, so the loop closes here.
  link_.SetRole(&echoReader_);
}

void Session::LoadUdpSettings() {
  // A missing file is not told: the settings then start from their defaults.
  static_cast<void>(udp::LoadUdpSettings(paths_.SystemFilePath, settings_));
}

void Session::LoadExtraSettings() {
  extraUnreadable_ = !settings::LoadExtraSettings(paths_.ExtraFilePath, extra_).Ok();
  ApplyExtra();
}

void Session::ApplyExtra() {
  // A negative number would become a huge size_t, so -5 counts as 0.
  traffic_.SetRowsKept(static_cast<std::size_t>(std::max(extra_.LogRows, 0)));
  traffic_.Log().SetMemoryKept(static_cast<std::size_t>(std::max(extra_.LogMemoryMb, 0)));
  traffic_.SetCaptureAll(extra_.CaptureAll);
  echo_.SetOn(extra_.Echo);
}

settings::FileResult Session::SaveExtraSettings() {
  // Only a later load that succeeds lifts this refusal.
  if (extraUnreadable_) return settings::CouldNotSave(paths_.ExtraFilePath);
  PrepareSave();
  return settings::SaveExtraSettings(paths_.ExtraFilePath, extra_);
}

StartResult Session::Start() { return Start(udp::ReachOf(extra_)); }

StartResult Session::Start(const udp::ReachSettings& reach) {
  traffic_.EndpointStopping();
  StartResult result;
  result.started = endpoint_.UdpStart(settings_, reach);
  traffic_.EndpointStarted(result.started);
  // The first match wins: disabled with interval 0 gives kDisabled, not kNoTimer.
  if (!result.started.status.Ok()) {
    result.state = StartState::kFailed;
  } else if (settings_.UdpEnabled == 0) {
    result.state = StartState::kDisabled;
  } else if (result.started.interval <= 0) {
    result.state = StartState::kNoTimer;
  } else if (traffic_.CaptureAll() && !traffic_.CaptureReaderRunning()) {
    // Without the reader, each tick still reads one datagram.
    result.state = StartState::kCaptureFailed;
    result.captureError = traffic_.CaptureStartError();
  } else {
    result.state = StartState::kRunning;
  }
  return result;
}

void Session::Stop() {
  traffic_.EndpointStopping();
  endpoint_.WSACleanup();
}

TickResult Session::Tick(Clock& clock, const text::RegionalSettings& regional) {
  TickResult tick;
  // The read may adopt a new peer, and the line below then goes there.
  tick.reading = traffic_.Receive();
  tick.line = AutoLineForTick(settings_, clock, regional);
  if (tick.line) {
    traffic_.Send(*tick.line);
    tick.sendResult = endpoint_.LastSendCode();
  }
  return tick;
}

settings::FileResult Session::SaveCaptureAll(bool on) {
  traffic_.SetCaptureAll(on);
  extra_.CaptureAll = on;
  return SaveExtraSettings();
}

settings::FileResult Session::SaveRowsKept(std::size_t rows) {
  traffic_.SetRowsKept(rows);
  // Read back from the log, which may have adjusted the number, so the file holds what is in
  // force.
  extra_.LogRows = static_cast<std::int32_t>(traffic_.Log().RowsKept());
  return SaveExtraSettings();
}

settings::FileResult Session::SaveMemoryKept(std::size_t megabytes) {
  traffic_.Log().SetMemoryKept(megabytes);
  extra_.LogMemoryMb = static_cast<std::int32_t>(traffic_.Log().MemoryKeptMb());
  return SaveExtraSettings();
}

settings::FileResult Session::SaveEcho(bool on) {
  echo_.SetOn(on);
  if (extra_.Echo == on) return {};
  extra_.Echo = on;
  return SaveExtraSettings();
}

}  // namespace session
