#!/usr/bin/env bash
# Regenerates every picture, the letter sheet, the sounds, the shipped font and the
# licence texts under Resources/, and the desktop icons under packaging/icons/, then
# checks the result. Run from anywhere.
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
RES="$HERE/../../Resources"

"$HERE/setup.sh"

# The game ships no font: it asks fontconfig for Liberation Sans (fonts-liberation).
mkdir -p "$RES/licenses"

# Licence texts of every third-party source shipped or drawn with (see Resources/LICENSES).
cp /usr/share/doc/fonts-liberation/copyright "$RES/licenses/LiberationSans-copyright.txt"
cp /usr/share/common-licenses/GPL-2 "$RES/licenses/GPL-2.txt"
cp /usr/share/common-licenses/Apache-2.0 "$RES/licenses/Apache-2.0.txt"
cp "$HERE/../puzzles/emoji/LICENSE" "$RES/licenses/svgmoji-noto-MIT.txt"
cp /usr/share/doc/fonts-cherrybomb/copyright "$RES/licenses/CherryBomb-OFL-1.1.txt"
cp /usr/share/doc/fonts-league-spartan/copyright "$RES/licenses/LeagueSpartan-OFL-1.1.txt"

/usr/bin/python3 "$HERE/make_pictures.py"
/usr/bin/python3 "$HERE/make_sprites.py"
/usr/bin/python3 "$HERE/make_sounds.py"
/usr/bin/python3 "$HERE/make_icons.py"
/usr/bin/python3 "$HERE/check_art.py"
