#!/usr/bin/env bash
# The files that tell a desktop about the game pass the validators the distributions use: the
# desktop entry, the AppStream metadata, the man pages (groff with every warning on) and the icons
# (each one a PNG of the size its folder names).
# Usage: metadata_test.sh SOURCE_DIR
set -euo pipefail
P="$1/packaging"
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(desktop-file-validate "$P/glimzo.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
grep -qx 'Exec=glimzo' "$P/glimzo.desktop" || fail "the desktop entry does not start glimzo"
grep -qx 'Icon=glimzo' "$P/glimzo.desktop" || fail "the desktop entry does not name the glimzo icon"

for xml in "$P"/*.metainfo.xml; do
    appstreamcli validate --no-net --pedantic "$xml" || fail "appstreamcli rejects $(basename "$xml")"
    grep -q '<launchable type="desktop-id">glimzo.desktop</launchable>' "$xml" || fail "no launchable"
done

for page in "$P"/man/*.[1-8]; do
    warnings=$(groff -man -ww -z -K utf8 "$page" 2>&1) || fail "groff fails on $(basename "$page")"
    [ -z "$warnings" ] || fail "groff warns on $(basename "$page"): $warnings"
done

for size in 16 22 24 32 48 64 128 256 512; do
    [ -f "$P/icons/${size}x${size}/glimzo.png" ] || fail "no ${size}x${size} icon"
done
for dir in "$P"/icons/*x*; do
    size=${dir##*/}
    png="$dir/glimzo.png"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    read -r w h <<< "$(od -An -tu4 --endian=big -j16 -N8 "$png")"
    [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}, not $size"
done
echo ok
