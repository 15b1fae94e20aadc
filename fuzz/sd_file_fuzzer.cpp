// Any bytes as SD.dat: loaded into a fresh record, saved, loaded and saved again. What was saved
// reads back as the record that was loaded, and saving that gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "settings/flags.h"
#include "udp/udp_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz::Check;
  const std::string path = fuzz::ScratchPath("SD.dat");
  fuzz::WriteWholeFile(path, fuzz::Bytes(data, size));

  udp::UdpSettings loaded;
  Check(udp::LoadUdpSettings(path, loaded).Ok(), "a file that exists opens");
  Check(loaded.UdpEnabled == 0 || loaded.UdpEnabled == settings::kFlagSet, "a flag is 0 or -1");
  Check(loaded.UdpServer == 0 || loaded.UdpServer == settings::kFlagSet, "a flag is 0 or -1");
  Check(loaded.TxAutoMsg == 0 || loaded.TxAutoMsg == settings::kFlagSet, "a flag is 0 or -1");
  Check(udp::SaveUdpSettings(path, loaded).Ok(), "the record saves");
  const std::string saved = fuzz::ReadWholeFile(path);

  udp::UdpSettings reloaded;
  Check(udp::LoadUdpSettings(path, reloaded).Ok(), "the saved file opens");
  Check(reloaded == loaded, "the saved file reads back as the record that was loaded");
  Check(udp::SaveUdpSettings(path, reloaded).Ok(), "the record saves again");
  Check(fuzz::ReadWholeFile(path) == saved, "saving what was read back gives the same bytes");
  return 0;
}
