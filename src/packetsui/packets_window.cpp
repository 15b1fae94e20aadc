#include "packetsui/packets_window.h"

#include <algorithm>
#include <cmath>

#include "editor/editor_engine.h"
#include "editor/editor_form_builder.h"
#include "packets/packet_to.h"
#include "packets/packets_file.h"
#include "packets/payload_template.h"
#include "packets/rate_text.h"
#include "placement/window_placement.h"
#include "platform/forms/key_codes.h"
#include "platform/forms/services.h"
#include "session/traffic.h"
#include "settings/number_text.h"
#include "settings/placement.h"
#include "settings/value_conversions.h"
#include "udp/udp_endpoint.h"

namespace packetsui {
namespace {

// The record editor's rows, in the order they are built.
constexpr int kRowName = 0;
constexpr int kRowTo = 1;
constexpr int kRowData = 2;
constexpr int kRowHex = 3;
constexpr int kRowMacros = 4;
constexpr int kRowRepeat = 5;
constexpr int kRowCount = 6;

std::vector<editor::FieldSpec> PacketFields() {
  const auto field = [](int16_t kind, const char* caption) {
    editor::FieldSpec spec;
    spec.kind = kind;
    spec.caption = caption;
    spec.labelBeside = kind != editor::KindCheck;
    return spec;
  };
  return {field(editor::KindText, "Name:     "), field(editor::KindText, "To:       "),
          field(editor::KindText, "Data:     "), field(editor::KindCheck, "Hex"),
          field(editor::KindCheck, "Macros"),    field(editor::KindLong, "Repeat ms:"),
          field(editor::KindLong, "Count:    ")};
}

// A single-line box still takes a pasted line break, which PK.dat could not hold.
std::string LineText(const std::string& text) { return text.substr(0, text.find('\r')); }

// The longest one tick sends for: the rest of its 10 ms belongs to the windows, so that the live
// line, Stop and everything else answer within a few milliseconds while it sends at 500,000/s
// (5,000 datagrams a tick in batches of 64, about 5 ms of the system's time on a loaded machine).
// What is still due then goes at the next tick, which the schedule catches up.
constexpr std::int64_t kTickBudgetNs = 8'000'000;
// And at most this many batches a tick, however fast the clock says they went.
constexpr int kMostBatchesPerTick = 2000;

}  // namespace

class PacketsWindow::Rows : public forms::TableSource {
 public:
  explicit Rows(const packets::PacketList& list) : list_(&list) {}
  std::string CellText(int row, int column) const override {
    const packets::SavedPacket& packet = list_->packets[static_cast<std::size_t>(row)];
    switch (column) {
      case 0:
        return packet.Name;
      case 1:
        return packet.To;
      case 2:
        return packet.Data;
      case 3:
        return settings::NonZeroText(settings::NumberText(packet.RepeatMs));
      case 4:
        return settings::NonZeroText(settings::NumberText(packet.Count));
      default:
        return {};
    }
  }

 private:
  const packets::PacketList* list_;
};

// The endpoint's socket as a sending's port: every batch through the traffic in as few system
// calls as go, and every datagram a row of the log, sent or failed with its Winsock code.
class PacketsWindow::EndpointPort : public packets::DatagramPort {
 public:
  EndpointPort(session::Traffic& traffic, udp::NetAddress to) : traffic_(&traffic), to_(to) {}
  packets::BatchOutcome SendBatch(std::span<const std::string_view> datagrams) override {
    packets::BatchOutcome outcome;
    std::int32_t code = 0;
    outcome.sent = traffic_->SendBatch(to_, datagrams, code);
    outcome.error = code;
    return outcome;
  }
  // The window never waits: a full queue is tried again at the next tick.
  void WaitForRoom(int) override {}

 private:
  session::Traffic* traffic_;
  udp::NetAddress to_;
};

PacketsWindow::PacketsWindow(forms::WindowSystem& system, editor::EditorEngine& engine,
                             settings::Placement& placement, PacketsHost host)
    : design_(CreatePacketsDesign(system)),
      engine_(&engine),
      placement_(&placement),
      host_(std::move(host)),
      rows_(std::make_unique<Rows>(list_)),
      replay_(
          system, placement,
          ReplayHost{[this](std::string& fault) -> std::optional<udp::NetAddress> {
                       const udp::NetAddress peer = host_.endpoint->Peer();
                       if (peer.Port() != 0) return peer;
                       fault = "No peer to send to: the endpoint has none yet (give a To).";
                       return std::nullopt;
                     },
                     [this](const udp::NetAddress& to) -> std::unique_ptr<packets::DatagramPort> {
                       return std::make_unique<EndpointPort>(*host_.traffic, to);
                     },
                     [this] { return sender_ != nullptr; }, host_.steadyNs,
                     [this](bool replaying) {
                       // The rate's Start waits while a replay sends; Stop ends either.
                       design_.startCmd.SetEnabled(!replaying);
                       design_.stopCmd.SetEnabled(replaying);
                     }}) {
  design_.table.SetSource(rows_.get());
  Wire();
}

PacketsWindow::~PacketsWindow() { design_.table.SetSource(nullptr); }

void PacketsWindow::Wire() {
  // Enter in the table sends the selected packet once; Esc anywhere closes the window.
  design_.table.KeyPress = [this](int, int& key) {
    if (key == forms::kKeyEnter) {
      key = 0;
      SendSelected();
    } else if (key == forms::kKeyEscape) {
      key = 0;
      Close();
    }
  };
  design_.table.DblClick = [this](int) { EditPacket(); };
  const auto escape = [this](int, int& key) {
    if (key == forms::kKeyEscape) {
      key = 0;
      Close();
    }
  };
  for (forms::Control* control : std::initializer_list<forms::Control*>{
           &design_.rateTB, &design_.bitrateTB, &design_.countTB, &design_.durationTB,
           &design_.startCmd, &design_.stopCmd, &design_.replayCmd}) {
    control->KeyPress = escape;
  }
  design_.startCmd.Click = [this](int) { Start(); };
  design_.stopCmd.Click = [this](int) { Stop(); };
  design_.menuSend.Click = [this](int) { SendSelected(); };
  design_.menuStartStop.Click = [this](int) { StartOrStop(); };
  design_.menuNew.Click = [this](int) { NewPacket(); };
  design_.menuEdit.Click = [this](int) { EditPacket(); };
  design_.menuDuplicate.Click = [this](int) { DuplicatePacket(); };
  design_.menuDelete.Click = [this](int) { DeletePacket(); };
  design_.menuClose.Click = [this](int) { Close(); };
  design_.menuReplay.Click = [this](int) { Replay(); };
  design_.replayCmd.Click = [this](int) { Replay(); };
  design_.sendTimer.OnTimer = [this] { Tick(); };
  design_.form.OnResize = [this] { ArrangePackets(design_); };
  design_.form.OnUnload = [this](bool& cancel) {
    cancel = true;
    Close();
  };
}

forms::MenuItem& PacketsWindow::AddMenuEntry(forms::Form& mainWindow) {
  forms::MenuItem& entry = mainWindow.AddMenu("menuPackets", kPacketsMenuCaption);
  entry.Click = [this](int) { Open(); };
  return entry;
}

void PacketsWindow::Open() {
  if (!loaded_) {
    // A missing file is no packets yet; nothing is written until something changes.
    static_cast<void>(packets::LoadPackets(host_.packetsPath(), list_));
    loaded_ = true;
    Refresh(list_.packets.empty() ? -1 : 0);
  }
  if (Form().Visible()) {
    Form().Show();
    return;
  }
  settings::ToolWindowOpen(*placement_, settings::ToolWindow::Packets, Form());
  shownOnce_ = true;
  ArrangePackets(design_);
  design_.table.SetFocus();
}

void PacketsWindow::Close() {
  if (!Form().Visible()) return;
  Stop();
  replay_.Close();
  settings::ToolWindowClose(*placement_, settings::ToolWindow::Packets, Form());
  const settings::FileResult saved = SaveIfChanged();
  if (!saved.Ok()) {
    Form().System().MessageBox(saved.Text(), "Save Packets", forms::MessageButtons::Ok,
                               forms::DefaultButton::First);
  }
}

void PacketsWindow::RememberPlace() {
  if (Form().Visible())
    settings::RememberToolWindow(*placement_, settings::ToolWindow::Packets, Form());
  replay_.RememberPlace();
}

settings::FileResult PacketsWindow::SaveIfChanged() {
  if (!changed_) return {};
  settings::FileResult saved = packets::SavePackets(host_.packetsPath(), list_);
  // A failed save keeps the change, to be written at the next close.
  if (saved.Ok()) changed_ = false;
  return saved;
}

void PacketsWindow::Refresh(int selectRow) {
  design_.table.ResetRows(static_cast<int>(list_.packets.size()));
  if (selectRow >= 0) design_.table.SetCurrentRow(selectRow);
}

int PacketsWindow::Selected() const {
  const int row = design_.table.CurrentRow();
  return row >= 0 && row < static_cast<int>(list_.packets.size()) ? row : -1;
}

void PacketsWindow::Tell(const std::string& text) { design_.statusLbl.SetCaption(text); }

std::optional<udp::NetAddress> PacketsWindow::TargetOf(const packets::SavedPacket* packet) {
  if (packet != nullptr && !packet->To.empty()) {
    std::string fault;
    const std::optional<udp::NetAddress> to = packets::ParseTo(packet->To, fault);
    if (!to) Tell(fault);
    return to;
  }
  const udp::NetAddress peer = host_.endpoint->Peer();
  if (peer.Port() == 0) {
    Tell("No peer to send to: the endpoint has none yet (give the packet a To).");
    return std::nullopt;
  }
  return peer;
}

namespace {

// The packet's datagram; nothing, with the reason, for hex that does not read.
std::optional<packets::PayloadTemplate> PayloadOf(const packets::SavedPacket& packet,
                                                  std::string& fault) {
  if (packet.Hex) return packets::PayloadTemplate::FromHex(packet.Data, fault);
  return packets::PayloadTemplate::FromText(packet.Data, packet.Macros);
}

}  // namespace

void PacketsWindow::SendSelected() {
  const int row = Selected();
  if (row < 0) {
    Tell("No packet selected.");
    return;
  }
  const packets::SavedPacket& packet = list_.packets[static_cast<std::size_t>(row)];
  const std::optional<udp::NetAddress> to = TargetOf(&packet);
  if (!to) return;
  std::string fault;
  const auto payload = PayloadOf(packet, fault);
  if (!payload) {
    Tell(packet.Name + ": " + fault);
    return;
  }
  const std::string bytes = payload->Render(1, host_.wallNs());
  const udp::SendResult result = host_.traffic->SendTo(*to, bytes);
  if (!result.Ok()) {
    Tell(packet.Name + " to " + to->Text() + " failed: " + std::to_string(result.SystemError()));
  } else {
    Tell("Sent " + packet.Name + " to " + to->Text() + ", " + std::to_string(bytes.size()) +
         (bytes.size() == 1 ? " byte." : " bytes."));
  }
}

void PacketsWindow::StartOrStop() {
  if (Sending()) {
    Stop();
  } else {
    Start();
  }
}

void PacketsWindow::Start() {
  if (Sending()) return;
  const int row = Selected();
  const packets::SavedPacket* packet =
      row >= 0 ? &list_.packets[static_cast<std::size_t>(row)] : nullptr;
  if (packet == nullptr && !list_.packets.empty()) {
    Tell("No packet selected.");
    return;
  }
  std::string fault;
  std::optional<packets::PayloadTemplate> payload =
      packet != nullptr ? PayloadOf(*packet, fault)
                        : std::optional(packets::PayloadTemplate::Fixed(host_.sendBoxText()));
  if (!payload) {
    Tell(packet->Name + ": " + fault);
    return;
  }
  // The rate: the Rate box, else the Bitrate box, else the packet's own repeat.
  std::optional<double> rate;
  const std::string rateText = LineText(design_.rateTB.Text());
  const std::string bitrateText = LineText(design_.bitrateTB.Text());
  if (!rateText.empty() && !bitrateText.empty()) {
    Tell("A rate or a bitrate, not both.");
    return;
  }
  if (!rateText.empty()) {
    rate = packets::ParseRate(rateText);
    if (!rate) {
      Tell("Rate: not a number of datagrams per second above 0.");
      return;
    }
  } else if (!bitrateText.empty()) {
    const std::optional<double> bits = packets::ParseBitRate(bitrateText);
    if (!bits) {
      Tell("Bitrate: not bits per second above 0 (2.5M, 800k, 1G).");
      return;
    }
    rate = packets::RateOfBitRate(*bits, payload->FirstSize());
    if (!rate) {
      Tell("An empty datagram carries no bits: the bitrate needs data.");
      return;
    }
  } else if (packet != nullptr && packet->RepeatMs > 0) {
    rate = 1000.0 / packet->RepeatMs;
  } else {
    Tell("Give a rate or a bitrate.");
    return;
  }
  packets::SendLimit limit;
  const std::string countText = LineText(design_.countTB.Text());
  if (!countText.empty()) {
    const std::int32_t count = settings::ValLong(countText);
    if (count < 0) {
      Tell("Count: not a number of datagrams.");
      return;
    }
    if (count > 0) limit.count = static_cast<std::uint64_t>(count);
  } else if (packet != nullptr && packet->Count > 0 && rateText.empty() && bitrateText.empty()) {
    limit.count = static_cast<std::uint64_t>(packet->Count);
  }
  const std::string durationText = LineText(design_.durationTB.Text());
  if (!durationText.empty()) {
    const std::optional<double> seconds = packets::ParseRate(durationText);
    if (!seconds) {
      Tell("Duration: not a number of seconds above 0.");
      return;
    }
    limit.durationNs = static_cast<std::int64_t>(std::llround(*seconds * 1e9));
  }
  const std::optional<udp::NetAddress> to = TargetOf(packet);
  if (!to) return;
  port_ = std::make_unique<EndpointPort>(*host_.traffic, *to);
  sender_ = std::make_unique<packets::RateSender>(*payload, *rate, limit, *port_, host_.steadyNs());
  failureNote_.clear();
  sender_->onFailure = [this](int code, std::uint64_t) {
    // Every failure is a row of the log with its code; the live line names the last kind.
    failureNote_ = "; last failure " + std::to_string(code);
  };
  design_.startCmd.SetEnabled(false);
  design_.replayCmd.SetEnabled(false);
  design_.stopCmd.SetEnabled(true);
  design_.sendTimer.SetEnabled(true);
  Tick();
}

void PacketsWindow::Stop() {
  replay_.Stop();
  if (sender_) EndSending("Stopped: ");
}

void PacketsWindow::EndSending(const std::string& how) {
  design_.sendTimer.SetEnabled(false);
  const std::int64_t now = host_.steadyNs();
  if (sender_) Tell(how + sender_->Tally().SummaryText(now) + failureNote_);
  sender_.reset();
  port_.reset();
  design_.startCmd.SetEnabled(true);
  design_.replayCmd.SetEnabled(true);
  design_.stopCmd.SetEnabled(false);
}

void PacketsWindow::Tick() {
  if (!sender_) return;
  const std::int64_t tickStart = host_.steadyNs();
  for (int batch = 0; batch < kMostBatchesPerTick; ++batch) {
    const std::int64_t now = host_.steadyNs();
    if (now - tickStart >= kTickBudgetNs) break;
    if (sender_->Finished() || sender_->NextDueNs() > now) break;
    const std::uint64_t before = sender_->Tally().Sent() + sender_->Tally().Failed();
    sender_->SendDue(now, host_.wallNs());
    // A full queue: the rest waits for the next tick.
    if (sender_->Tally().Sent() + sender_->Tally().Failed() == before) break;
  }
  if (sender_->Finished()) {
    EndSending("Done: ");
    return;
  }
  Tell(sender_->Tally().LiveText(host_.steadyNs()) + failureNote_);
}

void PacketsWindow::Replay() { replay_.Open(); }

// --- The record editor ---------------------------------------------------------------------

void PacketsWindow::NewPacket() { OpenEditor(-1, {}); }

void PacketsWindow::EditPacket() {
  const int row = Selected();
  if (row < 0) return;
  OpenEditor(row, list_.packets[static_cast<std::size_t>(row)]);
}

void PacketsWindow::DuplicatePacket() {
  const int row = Selected();
  if (row < 0) return;
  packets::SavedPacket copy = list_.packets[static_cast<std::size_t>(row)];
  copy.Name += " copy";
  list_.packets.insert(list_.packets.begin() + row + 1, copy);
  changed_ = true;
  Refresh(row + 1);
}

void PacketsWindow::DeletePacket() {
  const int row = Selected();
  if (row < 0) return;
  const std::string& name = list_.packets[static_cast<std::size_t>(row)].Name;
  if (Form().System().MessageBox("Delete " + name + "?", "Confirm Delete",
                                 forms::MessageButtons::YesNo,
                                 forms::DefaultButton::First) != forms::MessageResult::Yes) {
    return;
  }
  list_.packets.erase(list_.packets.begin() + row);
  changed_ = true;
  Refresh(std::min(row, static_cast<int>(list_.packets.size()) - 1));
}

void PacketsWindow::OpenEditor(int row, const packets::SavedPacket& packet) {
  editing_ = row;
  editedFrom_ = packet;
  placement_->EditorKind = settings::kPacketEditorKind;
  design_.form.SetEnabled(false);
  editor::BuildEditorForm(*engine_, PacketFields(), {});
  const auto box = [this](int field) -> forms::TextBox& {
    return engine_->EditTB()[engine_->FieldTable()[static_cast<std::size_t>(field)].ControlIndex];
  };
  const auto check = [this](int field) -> forms::CheckBox& {
    return engine_->EditChk()[engine_->FieldTable()[static_cast<std::size_t>(field)].ControlIndex];
  };
  const auto value = [](bool on) {
    return on ? forms::CheckValue::Checked : forms::CheckValue::Unchecked;
  };
  box(kRowName).SetText(packet.Name);
  box(kRowTo).SetText(packet.To);
  box(kRowData).SetText(packet.Data);
  check(kRowHex).SetValue(value(packet.Hex));
  check(kRowMacros).SetValue(value(packet.Macros));
  box(kRowRepeat).SetText(settings::NonZeroText(settings::NumberText(packet.RepeatMs)));
  box(kRowCount).SetText(settings::NonZeroText(settings::NumberText(packet.Count)));
  settings::EditorOpen(*placement_, engine_->KDZ_Edit());
  engine_->KDZ_Edit().SetCaption(kPacketEditorCaption);
  box(kRowName).SetFocus();
}

packets::SavedPacket PacketsWindow::ReadEditor() const {
  const auto text = [this](int field) {
    return LineText(
        engine_->EditTB()[engine_->FieldTable()[static_cast<std::size_t>(field)].ControlIndex]
            .Text());
  };
  const auto checked = [this](int field) {
    return engine_->EditChk()[engine_->FieldTable()[static_cast<std::size_t>(field)].ControlIndex]
               .Value() == forms::CheckValue::Checked;
  };
  packets::SavedPacket packet = editedFrom_;  // its kept lines go with it
  packet.Name = text(kRowName);
  packet.To = text(kRowTo);
  packet.Data = text(kRowData);
  packet.Hex = checked(kRowHex);
  packet.Macros = checked(kRowMacros);
  packet.RepeatMs = settings::ValLong(text(kRowRepeat));
  packet.Count = settings::ValLong(text(kRowCount));
  return packet;
}

void PacketsWindow::SavePacket() {
  const packets::SavedPacket packet = ReadEditor();
  std::string fault;
  if (packet.Name.empty()) fault = "A packet needs a name.";
  if (fault.empty() && !packet.To.empty() && !packets::ParseTo(packet.To, fault)) {
  }
  if (fault.empty() && packet.Hex && !packets::PayloadTemplate::FromHex(packet.Data, fault)) {
    fault = "Data: " + fault + ".";
  }
  if (!fault.empty()) {
    engine_->KDZ_Edit().System().MessageBox(fault, "Save Packet", forms::MessageButtons::Ok,
                                            forms::DefaultButton::First);
    return;
  }
  int row = editing_;
  if (row < 0) {
    list_.packets.push_back(packet);
    row = static_cast<int>(list_.packets.size()) - 1;
  } else if (!(list_.packets[static_cast<std::size_t>(row)] == packet)) {
    list_.packets[static_cast<std::size_t>(row)] = packet;
  } else {
    CloseEditor();
    return;
  }
  changed_ = true;
  CloseEditor();
  Refresh(row);
}

void PacketsWindow::QuitPacket() {
  if (!(ReadEditor() == editedFrom_) &&
      engine_->KDZ_Edit().System().MessageBox(
          "Abandon Changes to Packet?", "Confirm Abandon", forms::MessageButtons::YesNo,
          forms::DefaultButton::First) != forms::MessageResult::Yes) {
    return;
  }
  CloseEditor();
}

void PacketsWindow::CloseEditor() {
  settings::EditorClose(*placement_, engine_->KDZ_Edit());
  design_.form.SetEnabled(true);
  design_.form.Show();
  design_.table.SetFocus();
}

}  // namespace packetsui
