// The picker window: its events, the entry from the main window and the leaving of the picker.

#include "sets/set_picker.h"

#include <algorithm>
#include <utility>

#include "placement/window_placement.h"
#include "platform/forms/key_codes.h"
#include "sets/set_row_text.h"
#include "sets/sets_file.h"
#include "settings/accelerators.h"

namespace sets {
namespace {

// A client dimension at or below this leaves the list's dimension as it is.
constexpr forms::Twips kSmallestResizedSide = 1000;
constexpr forms::Twips kListMarginHeight = 480;
constexpr forms::Twips kListMarginWidth = 240;

}  // namespace

SetPicker::SetPicker(forms::WindowSystem& system, editor::EditorEngine& engine,
                     settings::Placement& placement, SetTable& table, PickerHost host)
    : system_(&system),
      engine_(&engine),
      placement_(&placement),
      table_(&table),
      host_(std::move(host)),
      design_(CreatePickDesign(system)) {
  WireHandlers();
}

void SetPicker::WireHandlers() {
  KDZ_Pick().OnResize = [this] { Form_Resize(); };
  KDZ_Pick().OnUnload = [this](bool& cancel) { Form_Unload(cancel); };
  LB().DblClick = [this](int) { LB_DblClick(); };
  LB().KeyPress = [this](int, int& keyAscii) { LB_KeyPress(keyAscii); };
  menuExit().Click = [this](int) { PickerExit(); };
  // Items created later copy element 0 and with it this handler.
  menuAct().ForEach(
      [this](forms::MenuItem& item) { item.Click = [this](int index) { menuAct_Click(index); }; });
}

void SetPicker::Form_Resize() {
  const forms::Twips height = KDZ_Pick().ScaleHeight();
  const forms::Twips width = KDZ_Pick().ScaleWidth();
  forms::ListBox& list = LB();
  list.Move(kListLeft, kListTop,
            width > kSmallestResizedSide ? width - kListMarginWidth : list.Width(),
            height > kSmallestResizedSide ? height - kListMarginHeight : list.Height());
  // What the picker shows whole: its heading's text and the list with its margins. A window
  // made smaller than that (at or below kSmallestResizedSide the list keeps a side as it was)
  // scrolls over it instead of cutting the list off.
  forms::Label& head = HeadLBL();
  KDZ_Pick().SetContentMinimum(
      std::max(list.Left() + list.Width() + kListMarginWidth - kListLeft,
               head.Left() + KDZ_Pick().TextWidth(head.Caption()) + kListLeft),
      list.Top() + list.Height() + kListMarginHeight - kListTop);
}

void SetPicker::Form_Unload(bool& cancel) {
  // The window lives as long as the program; closing it leaves the picker.
  cancel = true;
  PickerExit();
}

void SetPicker::LB_KeyPress(int& keyAscii) {
  if (keyAscii == forms::kKeyEscape) {
    keyAscii = 0;
    PickerExit();
  } else if (keyAscii == forms::kKeyEnter) {
    keyAscii = 0;
    menuAct_Click(0);
  }
}

void SetPicker::menuAct_Click(int index) {
  if (!menuAct().Exists(index)) return;
  PickerCommand(settings::StripAccelerators(menuAct()[index].Caption()));
}

void SetPicker::OpenSetPicker() {
  placement_->EditorKind = settings::kSetsKind;
  if (host_.MainDisable) host_.MainDisable();
  FillList();
  GiveCommands(kPickerCommands);
  HeadLBL().SetCaption(kPickerHeading);
  settings::PickerResume(*placement_, KDZ_Pick());
  // The remembered size may have been applied before the form was loaded, when it raises no
  // resize: fit the list to the window it is shown in.
  Form_Resize();
}

void SetPicker::FillList() {
  // Added all at once, the list sorts the rows in one pass and the view refills its list once
  // rather than once per set.
  // The rows are made once and handed over: millions of sets have no second copy of their rows.
  // They are written into the storage of the rows the list had, which it hands back emptied.
  std::vector<forms::ListBox::Item> rows = LB().TakeItems();
  rows.reserve(static_cast<size_t>(table_->SetCount()));
  std::size_t used = 0;
  for (int32_t index = 0; index < table_->SetCount(); ++index) {
    if ((*table_)[index].Label.empty()) continue;  // a free row has no list row
    if (used == rows.size()) rows.emplace_back();
    forms::ListBox::Item& row = rows[used++];
    WriteSetRowText(*table_, index, row.text);
    row.data = index;
  }
  rows.resize(used);
  LB().AddItems(std::move(rows));
}

void SetPicker::GiveCommands(std::span<const std::string_view> captions) {
  for (size_t k = 0; k < captions.size(); ++k) {
    forms::MenuItem& item = menuAct().Load(static_cast<int>(k));
    item.SetCaption(std::string(captions[k]));
    item.SetVisible(true);
  }
  menuAct().ForEach([&](forms::MenuItem& item) {
    if (item.Index() >= static_cast<int>(captions.size()) && item.Index() != 0) {
      item.SetVisible(false);
    }
  });
}

void SetPicker::PickerExit() {
  if (placement_->EditorKind != settings::kSetsKind) return;
  if (table_->SetsDirty()) {
    const settings::FileResult saved =
        SaveSets(host_.SetsFilePath ? host_.SetsFilePath() : "", *table_);
    if (!saved.Ok()) {
      system_->MessageBox(saved.Text(), kSaveSetsTitle, forms::MessageButtons::Ok,
                          forms::DefaultButton::First);
    }
  }
  settings::PickerClose(*placement_, KDZ_Pick());
  if (host_.MainEnable) host_.MainEnable();
}

}  // namespace sets
