// Any bytes as EX.dat: loaded into a fresh record, saved, loaded and saved again. What was saved
// reads back as the record that was loaded (the lines of keys it does not know included), and
// saving that gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/extra_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz::Check;
  const std::string path = fuzz::ScratchPath("EX.dat");
  fuzz::WriteWholeFile(path, fuzz::Bytes(data, size));

  settings::ExtraSettings loaded;
  Check(settings::LoadExtraSettings(path, loaded).Ok(), "a file that exists opens");
  for (const std::string& line : loaded.OtherLines) {
    Check(!line.empty() && line.find('\r') == std::string::npos, "other lines are whole lines");
  }
  Check(settings::SaveExtraSettings(path, loaded).Ok(), "the record saves");
  const std::string saved = fuzz::ReadWholeFile(path);

  settings::ExtraSettings reloaded;
  Check(settings::LoadExtraSettings(path, reloaded).Ok(), "the saved file opens");
  Check(reloaded == loaded, "the saved file reads back as the record that was loaded");
  Check(settings::SaveExtraSettings(path, reloaded).Ok(), "the record saves again");
  Check(fuzz::ReadWholeFile(path) == saved, "saving what was read back gives the same bytes");
  return 0;
}
