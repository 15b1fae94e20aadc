// The set picker in the real Qt view (offscreen): opened on a few sets, one of them labelled with
// a text of 1 or 10 MB, painted, then left, which repaints the list once more on its way out. The
// cost must not grow with the label: a list row shows only the start of a long text.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdint>
#include <string>

#include "editor/editor_engine.h"
#include "platform/qt/qt_view.h"
#include "sets/set_picker.h"
#include "sets/set_table.h"
#include "settings/placement.h"

namespace {

struct ShownPicker {
  explicit ShownPicker(std::size_t labelBytes) {
    table.AppendRow("ALPHA");
    table.AppendRow("LONG " + std::string(labelBytes, 'x'));
    table.SetData(table.AppendRow("OMEGA"), 7);
    mainWindow.SetClientSize(6000, 3000);
    mainWindow.Show();
    QApplication::processEvents();
  }

  qtview::QtView view;
  settings::Placement placement;
  sets::SetTable table;
  forms::Form& mainWindow = view.System().CreateForm("MainUI");
  editor::EditorEngine engine{view.System(), [](const std::string&) {}};
  sets::SetPicker picker{view.System(), engine, placement, table,
                         sets::PickerHost{.MainDisable = [this] { mainWindow.SetEnabled(false); },
                                          .MainEnable = [this] { mainWindow.SetEnabled(true); },
                                          .SetsFilePath = [] { return std::string(); }}};
};

void PickerWithALongLabel(benchmark::State& state) {
  ShownPicker shown(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    shown.picker.OpenSetPicker();
    shown.picker.LB().SetListIndex(1);  // the long row, selected
    QApplication::processEvents();
    shown.picker.PickerExit();
    QApplication::processEvents();
  }
  state.counters["label_MB"] = static_cast<double>(state.range(0));
}
BENCHMARK(PickerWithALongLabel)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
