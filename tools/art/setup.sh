#!/usr/bin/env bash
# Installs what the art generators need (not needed to build or play the game: their
# output is committed under Resources/). Debian packages only.
set -euo pipefail

PACKAGES=(
  python3-pil python3-cairo librsvg2-bin sox lame
  fonts-liberation fonts-cherrybomb fonts-league-spartan fonts-noto-color-emoji
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "art setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
