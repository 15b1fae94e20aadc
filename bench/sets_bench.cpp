// The labelled sets at the scale of 100,000 sets: loading DS.dat, looking a label up, writing
// DS.dat, and filling the sorted pick list with one row per set.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/forms/headless_driver.h"
#include "sets/set_row_text.h"
#include "sets/set_table.h"
#include "sets/sets_file.h"
#include "support/temp_folder.h"

namespace {

constexpr int32_t kSets = 100000;

// Labels in no particular order, as an operator adds them over time; every other set has data.
sets::SetTable ShuffledTable() {
  std::vector<int32_t> numbers(kSets);
  for (int32_t index = 0; index < kSets; ++index) numbers[index] = index;
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
  sets::SetTable table;
  for (const int32_t number : numbers) {
    const int32_t index = table.AddSet("SET " + std::to_string(number));
    table.SetData(index, number % 2 == 0 ? 0 : number * 7 - 300000);
  }
  return table;
}

void LoadSets(benchmark::State& state) {
  const testing_support::TempFolder folder;
  const std::string path = folder.Path("DS.dat");
  if (!sets::SaveSets(path, ShuffledTable()).Ok()) state.SkipWithError("no file");
  sets::SetTable table;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sets::LoadSets(path, table));
  }
  state.counters["sets"] = table.SetCount();
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(LoadSets)->Unit(benchmark::kMillisecond);

// Includes flushing the new file to the disk and the rename.
void SaveSets(benchmark::State& state) {
  const testing_support::TempFolder folder;
  const std::string path = folder.Path("DS.dat");
  const sets::SetTable table = ShuffledTable();
  for (auto _ : state) {
    if (!sets::SaveSets(path, table).Ok()) state.SkipWithError("not saved");
  }
}
BENCHMARK(SaveSets)->Unit(benchmark::kMillisecond);

// The slowest lookups: a label in the last row, and one that is not there at all.
void FindSet(benchmark::State& state) {
  const sets::SetTable table = ShuffledTable();
  const std::string label =
      state.range(0) == 0 ? "  " + table[kSets - 1].Label + " " : std::string("no such set");
  for (auto _ : state) benchmark::DoNotOptimize(table.FindSet(label));
}
BENCHMARK(FindSet)->Arg(0)->Arg(1)->ArgNames({"missing"})->Unit(benchmark::kMicrosecond);

// A new set in a full table without free rows looks through every row first.
void AddSet(benchmark::State& state) {
  sets::SetTable table = ShuffledTable();
  for (auto _ : state) {
    const int32_t index = table.AddSet("new");
    state.PauseTiming();
    table.SetLabel(index, "");  // free again: the next search ends at the same row
    state.ResumeTiming();
  }
}
BENCHMARK(AddSet)->Unit(benchmark::kMicrosecond);

// One row per set with a label, added to the sorted list all at once in row order, as the picker
// fills its list.
void FillPickList(benchmark::State& state) {
  const sets::SetTable table = ShuffledTable();
  forms::HeadlessDriver driver;
  forms::ListBox& list = driver.System().CreateForm("KDZ_Pick").AddListBox("LB", true);
  for (auto _ : state) {
    list.Clear();
    std::vector<forms::ListBox::Item> rows;
    rows.reserve(static_cast<size_t>(table.SetCount()));
    for (int32_t index = 0; index < table.SetCount(); ++index) {
      std::string text = sets::SetRowText(table, index);
      if (!text.empty()) rows.push_back({std::move(text), index});
    }
    list.AddItems(std::move(rows));
  }
  state.counters["rows"] = list.ListCount();
}
BENCHMARK(FillPickList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
