#!/usr/bin/env bash
# Builds the Debian packages of this build folder into OUT_DIR (the other packaging tests use them).
# Usage: build_packages.sh BUILD_DIR OUT_DIR
set -euo pipefail
rm -rf "$2"
mkdir -p "$2"
if ! cpack --config "$1/CPackConfig.cmake" -B "$2" > "$2/cpack.txt" 2>&1; then
    cat "$2/cpack.txt" >&2
    exit 1
fi
ls "$2"/*.deb
