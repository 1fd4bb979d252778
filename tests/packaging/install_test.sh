#!/usr/bin/env bash
# The game as a player gets it: installed with `cmake --install` into a fresh prefix, and as the
# Debian package unpacked into a fresh root. Each copy plays level 1 from its own resources (no
# resource variable set), and the package names the shared-library packages the program needs.
# Usage: install_test.sh BUILD_DIR PACKAGE_DIR (where build_packages.sh put the packages)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
PACKAGES=$2
. "$(dirname "$0")/lib.sh"
unset GLIMZO_RESOURCES
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
# The last pictures stay in the build folder, to be looked at.
KEEP="$BUILD/Testing/packaging"
mkdir -p "$KEEP"

# Close the daily bonus, press Play, type the first word, and let the result screen come up.
cat > "$T/script.txt" <<'SCRIPT'
wait 1
tap 378 265
wait 2
tap 360 490
wait 2
text HOTDOG
wait 3
shot won.png
dump won.json
quit
SCRIPT

# play NAME BINARY: runs the script with BINARY in $T/NAME and checks what the player got.
play() {
    local name=$1 binary=$2 dir="$T/$1"
    mkdir -p "$dir"
    (cd "$dir" && "$binary" --headless --data-dir "$dir/data" --script "$T/script.txt" \
        --clock 1798000000 --tz Europe/Paris --seed 7 --no-ads) > "$dir/out.txt" 2>&1 \
        || { cat "$dir/out.txt" >&2; fail "$name: the game exited with an error"; }
    grep -q '"curLevel": *2' "$dir/won.json" || fail "$name: level 1 was not solved"
    grep -q '"gqv_coin": *220' "$dir/won.json" || fail "$name: the win paid no coins"
    # A copy that misses its resources still runs, but says so in its log.
    if grep -Ei "cannot (load|open|read)|no resource folder" "$dir/data/glimzo.log"; then
        fail "$name: resources are missing"
    fi
    cp "$dir/won.png" "$KEEP/$name-won.png"
}

# ---- the build folder: Resources/ beside the executable
play build "$BUILD/glimzo"

# ---- cmake --install into an empty prefix
cmake --install "$BUILD" --prefix "$T/prefix" --component game > /dev/null
for f in games/glimzo share/games/glimzo/level/chap15.txt share/games/glimzo/res/sprites.png \
         share/games/glimzo/licenses/GPL-2.txt \
         share/applications/glimzo.desktop share/metainfo/studio.morvane.glimzo.metainfo.xml \
         share/icons/hicolor/48x48/apps/glimzo.png share/icons/hicolor/512x512/apps/glimzo.png \
         share/man/man6/glimzo.6.gz share/doc/glimzo/copyright; do
    [ -f "$T/prefix/$f" ] || fail "install: $f is missing"
done
[ ! -e "$T/prefix/bin/glimzo" ] || fail "install: the game's program is in bin/, not games/"
[ ! -e "$T/prefix/share/glimzo" ] || fail "install: the game's data is in share/glimzo, not share/games/glimzo"
play prefix "$T/prefix/games/glimzo"

# ---- the Debian package
deb=$(ls "$PACKAGES"/glimzo_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = glimzo ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section"
check_depends "$deb" "$BUILD/glimzo"
check_contents "$deb" usr/games/glimzo usr/share/games/glimzo/level/chap1.txt \
    usr/share/applications/glimzo.desktop usr/share/man/man6/glimzo.6.gz \
    usr/share/metainfo/studio.morvane.glimzo.metainfo.xml usr/share/icons/hicolor/256x256/apps/glimzo.png
dpkg-deb -x "$deb" "$T/root"
play deb "$T/root/usr/games/glimzo"

# Every copy drew the same frame: the same program on the same resources.
cmp -s "$T/build/won.png" "$T/prefix/won.png" || fail "the installed copy draws another picture than the build"
cmp -s "$T/prefix/won.png" "$T/deb/won.png" || fail "the package draws another picture than the installed copy"
echo "ok: $(basename "$deb")"
