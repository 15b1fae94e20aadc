// Any bytes as DS.dat: loaded, saved, loaded and saved again. The saved file holds the loaded sets
// that have a label, in row order with their data; loading it gives exactly those rows, and
// saving them again gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sets/set_table.h"
#include "sets/sets_file.h"

namespace {

std::vector<sets::SetEntry> LabelledRows(const sets::SetTable& table) {
  std::vector<sets::SetEntry> rows;
  for (int32_t index = 0; index < table.SetCount(); ++index) {
    if (!table[index].Label.empty()) rows.push_back(table[index]);
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz::Check;
  const std::string path = fuzz::ScratchPath("DS.dat");
  fuzz::WriteWholeFile(path, fuzz::Bytes(data, size));

  sets::SetTable loaded;
  Check(sets::LoadSets(path, loaded).Ok(), "a file that exists opens");
  Check(loaded.SetCount() <= static_cast<int32_t>(size), "every set takes a line of the file");
  Check(loaded.SetCount() <= loaded.UpperIndex() + 1, "the rows in use exist");
  Check(!loaded.SetsDirty(), "loading does not mark the table changed");
  Check(sets::SaveSets(path, loaded).Ok(), "the table saves");
  const std::string saved = fuzz::ReadWholeFile(path);

  sets::SetTable reloaded;
  Check(sets::LoadSets(path, reloaded).Ok(), "the saved file opens");
  Check(reloaded.SetCount() == static_cast<int32_t>(LabelledRows(reloaded).size()),
        "a saved file has no free rows");
  Check(LabelledRows(reloaded) == LabelledRows(loaded),
        "the saved file reads back as the labelled sets that were loaded");
  Check(sets::SaveSets(path, reloaded).Ok(), "the table saves again");
  Check(fuzz::ReadWholeFile(path) == saved, "saving what was read back gives the same bytes");
  return 0;
}
