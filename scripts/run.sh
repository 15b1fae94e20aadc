#!/bin/sh
# Builds Pellow and starts it. The program keeps its settings files (SD.dat, KDZui.dat, DS.dat)
# in its own folder, build/bin/.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target pellow
exec ./build/bin/pellow
