#include "setup/editor_action_router.h"

#include "settings/placement.h"
#include "setup/system_setup.h"

namespace setup {
namespace {

// Calling an empty std::function throws std::bad_function_call, so a procedure not plugged in is
// caught here and its word goes to NoAction.
void RunOr(const std::function<void()>& procedure, const std::string& word) {
  if (procedure) {
    procedure();
  } else {
    NoAction(word);
  }
}

}  // namespace

void NoAction(const std::string& /*word*/) {}

// Only the addresses are kept, so both objects must outlive the router.
EditorActionRouter::EditorActionRouter(const settings::Placement& placement,
                                       SystemSetup& systemSetup)
    : placement_(&placement), systemSetup_(&systemSetup) {}

void EditorActionRouter::EditorAction(const std::string& word) {
  switch (placement_->EditorKind) {
    case settings::kSystemSetupKind:
      if (word == "Save") {
        systemSetup_->ApplySystemSetup();
      } else if (word == "Quit") {
        systemSetup_->QuitSystemSetup();
      } else {
        NoAction(word);
      }
      break;
    case settings::kSetsKind:
      if (word == "Save") {
        RunOr(setEditor_.SaveSet, word);
      } else if (word == "Quit") {
        RunOr(setEditor_.QuitSet, word);
      } else if (word == "Delete") {
        RunOr(setEditor_.DeleteSet, word);
      } else {
        NoAction(word);
      }
      break;
    case settings::kNetworkSetupKind:
      if (word == "Save") {
        RunOr(networkSetup_.ApplyNetworkSetup, word);
      } else if (word == "Quit") {
        RunOr(networkSetup_.QuitNetworkSetup, word);
      } else {
        NoAction(word);
      }
      break;
    case settings::kPacketEditorKind:
      if (word == "Save") {
        RunOr(packetEditor_.SavePacket, word);
      } else if (word == "Quit") {
        RunOr(packetEditor_.QuitPacket, word);
      } else {
        NoAction(word);
      }
      break;
    default:
      break;
  }
}

}  // namespace setup
