#!/usr/bin/env bash
# Plays the real game from a fresh data folder and kills it at random moments, ROUNDS times
# (default 2000), checking after each kill that the settings file is sound, no coin count shown
# goes back, the coins match the levels won and the next launch plays on. The ordinary tests run
# the same test with a few dozen kills (KillDuringPlay in game_tests).
#
#   scripts/kill-test.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-2000}
BUILD_DIR=${BUILD_DIR:-build}
./scripts/setup.sh test
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMZO_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target glimzo game_tests
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export GLIMZO_RESOURCES="$PWD/Resources" GLIMZO_BINARY="$PWD/$BUILD_DIR/glimzo" GLIMZO_BACKEND=http://127.0.0.1:9
GLIMZO_KILL_ROUNDS="$ROUNDS" "$BUILD_DIR/tests/game_tests" --gtest_filter='KillDuringPlay.*'
