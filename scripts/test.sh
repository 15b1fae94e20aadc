#!/bin/sh
# Checks the formatting, then builds Pellow twice and runs every test in both builds: once with the
# system compiler, once with clang, AddressSanitizer and UndefinedBehaviorSanitizer (and the fuzz
# targets, run for a bounded time). Tests that need a display get a virtual X server of their own.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/format.sh --check

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPELLOW_SANITIZE=ON -DPELLOW_FUZZ=ON -DPELLOW_BENCH=OFF
cmake --build build-asan -j "$jobs"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"

run_tests() {
  if [ -n "${DISPLAY:-}" ]; then
    ctest --test-dir "$1" --output-on-failure
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$1" --output-on-failure
  fi
}

run_tests build
run_tests build-asan
echo "All tests passed."
