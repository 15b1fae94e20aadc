#!/bin/sh
# Checks the formatting, then builds Pellow twice and runs every test in both builds: once with the
# system compiler, optimised as a release is, once with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (and the fuzz targets, run for a bounded time). Both builds treat
# warnings as errors. Tests that need a display start virtual X servers of their own.
#
# Each build's tests run in parallel, as many at once as there are processors (the suite holds
# so). The sanitizer half runs even when the release half failed: the script fails at the end
# and repeats what went wrong in each.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/format.sh --check

jobs=$(nproc)

# Builds and tests one half; its ctest output is also kept in <folder>/test-report.log.
release_half() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLOW_WERROR=ON &&
    cmake --build build -j "$jobs" &&
    ctest --test-dir build -j "$jobs" --output-on-failure --output-log build/test-report.log
}

sanitizer_half() {
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DPELLOW_SANITIZE=ON -DPELLOW_FUZZ=ON -DPELLOW_BENCH=OFF -DPELLOW_WERROR=ON &&
    cmake --build build-asan -j "$jobs" &&
    ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0" \
      ctest --test-dir build-asan -j "$jobs" --output-on-failure \
      --output-log build-asan/test-report.log
}

# What one half came to, for the closing lines: the failed tests as ctest listed them, or that
# the half did not get as far as its tests.
report() {
  name=$1
  status=$2
  folder=$3
  if [ "$status" -eq 0 ]; then
    echo "$name: all tests passed."
  elif [ -f "$folder/test-report.log" ] && grep -q "tests failed out of" "$folder/test-report.log"; then
    echo "$name: FAILED"
    sed -n '/tests failed out of/,$p' "$folder/test-report.log"
  else
    echo "$name: FAILED before its tests ran (configure or build; see above)."
  fi
}

release=0
rm -f build/test-report.log build-asan/test-report.log
release_half || release=$?
sanitizer=0
sanitizer_half || sanitizer=$?

echo
report "Release build" "$release" build
report "Sanitizer build" "$sanitizer" build-asan
if [ "$release" -ne 0 ] || [ "$sanitizer" -ne 0 ]; then
  exit 1
fi
echo "All tests passed."
