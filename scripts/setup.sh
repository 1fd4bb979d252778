#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing need, when any is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libcurl4-openssl-dev libsqlite3-dev sqlite3 rapidjson-dev libpugixml-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev libpq-dev postgresql wrk openssl
  # The server's network layer (Boost.Beast and Boost.Asio, header-only).
  libboost1.81-dev
  fonts-liberation fonts-dejavu-core
  # The fuzz targets (scripts/fuzz.sh): clang, its libFuzzer and sanitizer runtimes, and the
  # symbolizer that puts names on their stack traces.
  clang libclang-rt-dev llvm
  dpkg-dev file desktop-file-utils appstream groff-base systemd
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
