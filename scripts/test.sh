#!/bin/sh
# Checks the formatting, then builds Pellow twice and runs every test in both builds: once with the
# system compiler, optimised as a release is, once with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (and the fuzz targets, run for a bounded time). Both builds treat
# warnings as errors. Tests that need a display start virtual X servers of their own.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/format.sh --check

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLOW_WERROR=ON
cmake --build build -j "$jobs"

CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DPELLOW_SANITIZE=ON -DPELLOW_FUZZ=ON -DPELLOW_BENCH=OFF -DPELLOW_WERROR=ON
cmake --build build-asan -j "$jobs"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"

run_tests() {
  ctest --test-dir "$1" --output-on-failure
}

run_tests build
run_tests build-asan
echo "All tests passed."
