#pragma once
// One link test over the endpoint: the probe engine sending from the endpoint's socket to the
// peer fixed when the test starts, with capture all on while it runs (every echo is read, at
// once) and the operator's setting back afterwards. The window drives it: Poll at least every
// millisecond while Busy, and every datagram read goes to Receive meanwhile.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "linktest/probe_engine.h"
#include "platform/result/result.h"
#include "session/endpoint_link.h"

namespace linkui {

// The refusal of a start when the endpoint gives no peer and no reason.
inline constexpr const char* kNoTestPeerText = "There is no peer to test toward.";

class LinkTester {
 public:
  explicit LinkTester(session::EndpointLink& link, linktest::EngineOptions options = {});
  LinkTester(const LinkTester&) = delete;
  LinkTester& operator=(const LinkTester&) = delete;

  // Starts a test toward the endpoint's test peer as it is now. A failure's text is what stands
  // in the way, for the operator (settings out of their limits, no peer), and nothing changed.
  result::Result<> Start(const linktest::ProbeSettings& settings);
  // No more probes; the test finishes once the last echoes are in or one timeout has passed.
  void Stop();
  // Ends the test at once (the endpoint restarts, the program ends).
  void Abort();

  // Takes in what the endpoint has read, sends the probes due and decides losses. True when the
  // test has just finished (capture all is back as the operator had it).
  bool Poll();
  // A datagram the endpoint read while Busy, at arrival on the monotonic clock.
  // tos: the TOS byte it came with, where the system told it (the DSCP that came back).
  void Receive(std::span<const char> bytes, linktest::Nanos arrival,
               std::optional<std::uint8_t> tos = std::nullopt);

  // Sending probes or waiting for the last echoes: the endpoint belongs to the test.
  bool Busy() const { return busy_; }
  // The peer of the current or last test: nothing before the first start.
  const std::optional<udp::NetAddress>& Peer() const { return peer_; }
  // Its standard text ("[::1]:7500"); empty before the first start.
  std::string PeerText() const { return peer_ ? peer_->Text() : std::string(); }
  linktest::RunState State() const { return engine_.State(); }
  // The figures, named with the peer, the address the probes leave from and the start time.
  // What the system dropped on the socket while the test ran counts beside the loss.
  linktest::LinkResults Snapshot() const {
    linktest::LinkResults results = engine_.Snapshot();
    results.systemDropped = systemDropped_;
    return results;
  }
  std::vector<linktest::SeriesPoint> Series() const { return engine_.Series(); }

 private:
  void Finish();
  // The local address once the socket has one (a client's after its first probe).
  void LearnLocal();
  // Adds what the socket's count of system drops grew by; one that went down was cleared.
  void NoteSystemDrops();

  session::EndpointLink* link_;
  linktest::ProbeEngine engine_;
  std::optional<udp::NetAddress> peer_;
  std::uint8_t tos_ = 0;  // the running test's probes' TOS byte; 0: the socket's own marking
  linktest::RunLabels labels_;
  int localAsks_ = 0;
  bool busy_ = false;
  std::uint64_t systemDropped_ = 0;    // during the current or last test
  std::uint64_t lastSystemTotal_ = 0;  // the socket's count as last read
  bool restoreCaptureAll_ = false;     // what capture all was before the test
};

}  // namespace linkui
