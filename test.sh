#!/usr/bin/env bash
# Installs what is missing (the test set-up, scripts/setup.sh test), builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh test
BUILD_DIR=${BUILD_DIR:-build}
JOBS=$(nproc)
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMZO_TESTS=ON -DGLIMZO_BENCH=ON "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
