#!/usr/bin/env bash
# Both Debian packages as lintian sees them at its default level and with --pedantic: no tag at
# all (the informational ones the README explains are not shown at these levels).
# Usage: lintian_test.sh PACKAGE_DIR
set -euo pipefail
PACKAGES=$1
. "$(dirname "$0")/lib.sh"
command -v lintian > /dev/null || fail "lintian is not installed (scripts/setup.sh test installs it)"
for deb in "$PACKAGES"/glimzo_*.deb "$PACKAGES"/glimzo-server_*.deb; do
    [ -f "$deb" ] || continue
    # Run as root (CI), lintian says that it would rather not; that line is no tag.
    out=$(lintian --pedantic "$deb" 2>&1 | grep -v 'running with root privileges is not recommended' || true)
    [ -z "$out" ] || fail "lintian on $(basename "$deb"): $out"
    echo "ok: lintian --pedantic $(basename "$deb")"
done
