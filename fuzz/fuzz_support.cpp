/*
 * Gives the fuzz targets whole-file reads and writes in one scratch folder per process, and aborts
 * at the first property that does not hold. The first ScratchPath call makes the folder and later
 * calls reuse it, so a target that writes the same name again replaces the last input's file.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzz {
namespace {

std::string scratchFolder;

void RemoveScratchFolder() {
  // With an error code remove_all reports failure instead of throwing; an exception leaving an
  // exit handler would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(scratchFolder, ignored);
}

const std::string& ScratchFolder() {
  if (!scratchFolder.empty()) return scratchFolder;
  std::error_code error;
  const bool memory =
      std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0;
  std::string pattern =
      (memory ? std::string("/dev/shm") : std::filesystem::current_path().string()) +
      "/pellow-fuzz-XXXXXX";
  // mkdtemp fills in the X's in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  scratchFolder = pattern;
  std::atexit(RemoveScratchFolder);
  return scratchFolder;
}

}  // namespace

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

std::string ScratchPath(std::string_view name) { return ScratchFolder() + "/" + std::string(name); }

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first brings out errors that buffered bytes would still hide.
  Check(static_cast<bool>(out.flush()), "the scratch file is written");
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Check(static_cast<bool>(in), "a saved file exists");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz
