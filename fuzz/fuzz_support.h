#pragma once
// What the fuzz targets share: a check that stops the run with the broken property named, and a
// scratch folder for the targets that read and write whole settings files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Aborts the run (so that libFuzzer keeps the input) when the condition does not hold.
void Check(bool condition, const char* what);

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A path in this run's own scratch folder: on a memory file system when the machine has one,
// since every save is flushed to the disk; removed when the run ends.
std::string ScratchPath(std::string_view name);

void WriteWholeFile(const std::string& path, std::string_view bytes);
std::string ReadWholeFile(const std::string& path);

}  // namespace fuzz
