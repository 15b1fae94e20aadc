#pragma once
// The running endpoint both front ends drive: the UDP settings (SD.dat) and the later features'
// settings (EX.dat), the endpoint, its traffic into the log, the link to the link test and the
// echo role. The settings of EX.dat that shape the running endpoint (capture all, the rows the
// log keeps, the echo role, the reach) are applied here and nowhere else, at load and at start;
// the program's windows and pellow-cli only choose when.
//
// No window and no toolkit: the main window mirrors what a start did, pellow-cli prints it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/text/regional.h"
#include "platform/winsock/winsock.h"
#include "session/app_paths.h"
#include "session/clock.h"
#include "session/echo_role.h"
#include "session/traffic.h"
#include "session/traffic_link.h"
#include "settings/extra_settings.h"
#include "settings/file_result.h"
#include "udp/reach_settings.h"
#include "udp/udp_endpoint.h"
#include "udp/udp_settings.h"

namespace session {

// How a start went, beyond what the endpoint's own start tells.
enum class StartState {
  kRunning,        // the socket is open and its poll timer runs
  kDisabled,       // UDP is not enabled in SD.dat: no socket, no status text
  kNoTimer,        // the socket is open, but no tick interval above 0: nothing is read or sent
  kFailed,         // the socket could not be opened: the status text says why
  kCaptureFailed,  // running, but capture all could not start its reader (CaptureStartError)
};

struct StartResult {
  StartState state = StartState::kDisabled;
  // What the endpoint's start did: its status text ("UDP Startup Error:" ...), role and interval,
  // which the main window applies as it always did.
  udp::UdpStarted started;
  // The Winsock code of the capture reader that could not start (kCaptureFailed).
  int captureError = 0;

  // A socket is open (running, without a timer, or without its reader).
  bool SocketOpen() const {
    return state == StartState::kRunning || state == StartState::kNoTimer ||
           state == StartState::kCaptureFailed;
  }
};

// What one tick did: what was read, and the automatic line when TxAutoMsg is on.
struct TickResult {
  TickReading reading;
  std::optional<std::string> line;  // the line sent, when one was due
  std::int32_t sendResult = 0;      // 0 when that send went, else its Winsock code
};

class Session {
 public:
  // Without a handoff, a start looks this host up before it returns (pellow-cli); the program
  // hands the answer to its window system's posted events.
  explicit Session(winsock::Winsock& sockets, udp::LookupHandoff handoff = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- The settings files ----------------------------------------------------------------------
  // The folder the settings files are read from and written to.
  void SetFolder(const std::string& folder) { paths_ = AppPaths::ForFolder(folder); }
  const AppPaths& Paths() const { return paths_; }
  // Reads SD.dat; a missing file leaves the defaults, as every start always has.
  void LoadUdpSettings();
  // Reads EX.dat and applies what shapes the running endpoint: capture all, the rows the log
  // keeps, the echo role. The reach is taken at the next start. A file that is there but cannot
  // be read is remembered, so that no save writes over it (its settings would be lost).
  void LoadExtraSettings();
  // Makes the settings folder when it is still missing; every save of a settings file comes
  // first through here. A folder that cannot be made shows as the save's own failure.
  void PrepareSave() const { MakeSettingsFolder(paths_); }
  // Writes EX.dat from Extra() (see LoadExtraSettings for the file that start-up could not read).
  settings::FileResult SaveExtraSettings();

  // --- Start and stop --------------------------------------------------------------------------
  // Stops what runs, then starts the endpoint from Settings() with the reach of EX.dat, or with
  // the reach given (pellow-cli's command line over EX.dat's).
  StartResult Start();
  StartResult Start(const udp::ReachSettings& reach);
  // The capture reader goes before the socket it reads; the endpoint is closed.
  void Stop();

  // --- Running ---------------------------------------------------------------------------------
  // One tick of the poll timer as the main window has it: what the traffic reads, then the
  // automatic line, when it is on, sent to the peer.
  TickResult Tick(Clock& clock, const text::RegionalSettings& regional);

  // --- Setters: the running endpoint, and whether EX.dat keeps it ------------------------------
  // Each of these changes the running endpoint and then writes EX.dat: the result is the save's.
  // A failed save leaves the change for this run; the next start reads the old file. (To change
  // only the running endpoint, as a link test does with capture all, use Traffic()'s setters.)
  settings::FileResult SaveCaptureAll(bool on);
  settings::FileResult SaveRowsKept(std::size_t rows);
  settings::FileResult SaveMemoryKept(std::size_t megabytes);
  // Nothing is written when EX.dat already says so.
  settings::FileResult SaveEcho(bool on);

  // --- The parts -------------------------------------------------------------------------------
  udp::UdpSettings& Settings() { return settings_; }
  const udp::UdpSettings& Settings() const { return settings_; }
  // The settings of EX.dat as loaded and changed since; among them the endpoint's broadcast,
  // multicast and IPv6, which its next start takes.
  settings::ExtraSettings& Extra() { return extra_; }
  const settings::ExtraSettings& Extra() const { return extra_; }
  udp::UdpEndpoint& Endpoint() { return endpoint_; }
  const udp::UdpEndpoint& Endpoint() const { return endpoint_; }
  // Every datagram the endpoint reads or sends, logged; readers and senders beside the main
  // window (an echo, a link test, pellow-cli's printer) go through it too.
  session::Traffic& Traffic() { return traffic_; }
  // The endpoint as the link test and the echo role see it. Its reader is the echo role until a
  // front end sets another (the program's link role, which hands it on while no test runs).
  TrafficLink& Link() { return link_; }
  EchoRole& Echo() { return echo_; }

 private:
  // The echo role alone as the endpoint's reader: what pellow-cli's run has.
  class EchoReader : public LinkReader {
   public:
    explicit EchoReader(EchoRole& role) : role_(&role) {}
    void DatagramRead(const udp::NetAddress& from, std::span<const char> bytes,
                      linktest::Nanos arrival, const capture::ArrivalMarks& /*marks*/) override {
      role_->DatagramRead(from, bytes, arrival);
    }
    void EndpointStarted() override { role_->EndpointRestarted(); }

   private:
    EchoRole* role_;
  };

  void ApplyExtra();

  AppPaths paths_;
  udp::UdpSettings settings_;
  settings::ExtraSettings extra_;
  bool extraUnreadable_ = false;
  udp::UdpEndpoint endpoint_;
  session::Traffic traffic_;
  TrafficLink link_;
  EchoRole echo_;
  EchoReader echoReader_;
};

}  // namespace session
