#!/usr/bin/env bash
# Runs bench/window_bench (frames and CPU of the game's window beside plain SDL) on a virtual X
# display. Installs Debian's xvfb when it is missing; arguments go to window_bench.
#   bench/window_bench.sh [seconds [rounds]]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if ! command -v Xvfb >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends xvfb xauth
fi
cmake --build "$BUILD_DIR" -j8 --target window_bench
# The first free display number from :90 on.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
# No sound card here: the dummy driver mixes the music as a real device would.
DISPLAY=":$display" SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$BUILD_DIR/bench/window_bench" "$@"
