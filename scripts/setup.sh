#!/usr/bin/env bash
# Installs the Debian packages a role needs, when any is missing:
#   setup.sh play   building the game and the local server, and playing (./play.sh);
#   setup.sh test   all of that, plus what the tests, the fuzz targets and the package checks add
#                   (./test.sh, .ci/run).
# Without an argument it sets up for playing. Needs root or sudo only when something is missing.
#
# The test role installs PostgreSQL and nginx, whose Debian packages start a system service (a
# PostgreSQL cluster, a web server) and enable it at boot. The tests start their own, as an
# unprivileged user from a temporary folder, so no service is wanted: the packages are installed
# with a policy-rc.d that forbids starting services, and those this run installed are disabled
# afterwards (the cluster's files stay in /var/lib/postgresql, unused).
set -euo pipefail

role=${1:-play}

# Building and playing: the compiler, cmake and the libraries of the game and the server, and
# the fonts the game draws with.
PLAY_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libfontconfig-dev
  libcurl4-openssl-dev libsqlite3-dev rapidjson-dev libpugixml-dev
  libcpp-httplib-dev libssl-dev libpq-dev libpng-dev libjpeg-dev
  # The server's network layer: Boost.Beast on Boost.Asio (header-only).
  libboost1.81-dev
  fonts-liberation fonts-dejavu-core
)

# What testing adds: GoogleTest, PostgreSQL and nginx for the server tests, wrk for the server
# benchmark, the command-line sqlite3 and openssl the tests use, the fuzz targets' clang with its
# libFuzzer and sanitizer runtimes and the symbolizer that names their stack traces
# (scripts/fuzz.sh), and the package checks' tools (tests/packaging).
TEST_PACKAGES=(
  libgtest-dev libgmock-dev postgresql nginx wrk sqlite3 openssl
  clang libclang-rt-dev llvm
  dpkg-dev file desktop-file-utils appstream groff-base systemd lintian
)

# Packages whose install starts a system service the tests do not want running.
SERVICE_PACKAGES=(postgresql nginx)

case "$role" in
  play) PACKAGES=("${PLAY_PACKAGES[@]}") ;;
  test) PACKAGES=("${PLAY_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: setup.sh [play|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup ($role): installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# Services among the packages this run installs.
services=()
for p in "${missing[@]}"; do
  for s in "${SERVICE_PACKAGES[@]}"; do
    [ "$p" = "$s" ] && services+=("$s")
  done
done

# invoke-rc.d asks /usr/sbin/policy-rc.d whether a service may start; 101 says no. One already
# there (a container's own) is left as it is.
policy=/usr/sbin/policy-rc.d
own_policy=0
if [ ${#services[@]} -gt 0 ] && [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# Written by glimzo scripts/setup.sh while it installs packages.\nexit 101\n' \
    | $SUDO tee "$policy" > /dev/null
  $SUDO chmod 755 "$policy"
  own_policy=1
fi
remove_policy() {
  if [ "$own_policy" = 1 ]; then $SUDO rm -f "$policy"; fi
}
trap remove_policy EXIT

$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"

# Not started by the install; not started at boot either.
if [ ${#services[@]} -gt 0 ] && [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now "${services[@]}" > /dev/null 2>&1 || true
elif [ ${#services[@]} -gt 0 ] && command -v update-rc.d > /dev/null; then
  for s in "${services[@]}"; do $SUDO update-rc.d "$s" disable > /dev/null 2>&1 || true; done
fi
