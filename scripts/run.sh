#!/bin/sh
# Builds Pellow and starts it. The program keeps its settings files (SD.dat, KDZui.dat, DS.dat,
# EX.dat) in its own folder, build-run/bin/. The build folder is this script's own: the test
# script's release build (build/) is of another build type, and sharing it would rebuild the
# whole program on every change between the two.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-run -j "$(nproc)" --target pellow
exec ./build-run/bin/pellow
