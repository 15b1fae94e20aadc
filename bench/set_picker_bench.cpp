// The set picker with 100,000 and 1,000,000 sets: opening it from the main window (the list
// filled with one row per set and shown), and one New command up to the set editor and back,
// which looks the label up, finds a row for it and puts its list row in place; and a table of
// 1,000,000 sets built through AddSet, as New builds it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "editor/editor_engine.h"
#include "platform/forms/headless_driver.h"
#include "sets/set_picker.h"
#include "sets/set_table.h"
#include "settings/placement.h"

namespace {

constexpr int32_t kSets = 100000;

struct PickerBench {
  explicit PickerBench(int32_t sets = kSets) {
    std::vector<int32_t> numbers(static_cast<std::size_t>(sets));
    for (int32_t index = 0; index < sets; ++index) numbers[static_cast<std::size_t>(index)] = index;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    for (const int32_t number : numbers) {
      const int32_t index = table.AddSet("SET " + std::to_string(number));
      table.SetData(index, number % 2 == 0 ? 0 : number * 7 - 300000);
    }
    mainWindow.Show();
  }

  forms::HeadlessDriver driver;
  settings::Placement placement;
  sets::SetTable table;
  forms::Form& mainWindow = driver.System().CreateForm("MainUI");
  editor::EditorEngine engine{driver.System(), [this](const std::string& word) {
                                if (word == "Quit") picker.QuitSet();
                              }};
  sets::SetPicker picker{driver.System(), engine, placement, table,
                         sets::PickerHost{.MainDisable = [this] { mainWindow.SetEnabled(false); },
                                          .MainEnable = [this] { mainWindow.SetEnabled(true); },
                                          .SetsFilePath = [] { return std::string(); }}};
};

// The entry step and Esc; nothing changed, so nothing is written.
void OpenPicker(benchmark::State& state) {
  PickerBench bench(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    bench.picker.OpenSetPicker();
    bench.driver.Esc();
  }
  state.counters["rows"] = bench.picker.LB().ListCount();
}
BENCHMARK(OpenPicker)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A table of a million sets built through AddSet, each new label in the first free row.
void BuildTableThroughAddSet(benchmark::State& state) {
  const auto sets = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    sets::SetTable table;
    for (int32_t number = 0; number < sets; ++number) table.AddSet("SET " + std::to_string(number));
    benchmark::DoNotOptimize(table.SetCount());
  }
}
BENCHMARK(BuildTableThroughAddSet)->Arg(1000000)->Unit(benchmark::kMillisecond);

// New with a label that sorts in the middle of the list, the editor shown, then Quit.
void NewSetCommand(benchmark::State& state) {
  PickerBench bench;
  bench.picker.OpenSetPicker();
  int32_t number = 0;
  for (auto _ : state) {
    bench.driver.AnswerInput("SET 5" + std::to_string(number++) + "X");
    bench.picker.SetCommand("new");
    bench.driver.Esc();
  }
  if (bench.driver.UnexpectedDialogs() != 0) state.SkipWithError("a dialog went unanswered");
  state.counters["rows"] = bench.picker.LB().ListCount();
}
BENCHMARK(NewSetCommand)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
