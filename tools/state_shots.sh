#!/usr/bin/env bash
# Plays six fixed flows headlessly against a local server with the demo content and writes a
# screenshot and a node dump of each stage into OUT_DIR: the first-launch menu, level 1 won, the
# hint dialog, the gift-code dialog after a redemption, a quiz pack played from a notification and
# a backup restored. Same clock, seed, time zone and device id on every run, so two runs of the
# same game give byte-identical files: run it before and after a change that must not show, then
# compare the folders with `cmp`.
# Usage: tools/state_shots.sh OUT_DIR [BUILD_DIR]   (BUILD_DIR holds glimzo and glimzo-server)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:?usage: tools/state_shots.sh OUT_DIR [BUILD_DIR]}")
build=$(realpath "${2:-build}")
resources=$(realpath Resources)
here=$(realpath tools/state_shots)
mkdir -p "$out"
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The server, on loopback, with the demo content; no interstitials and no promotion event, so
# the flows tap the same screens every time.
mkdir -p "$work/server/media"
db="sqlite:$work/server/server.db"
"$build/glimzo-server" admin --db "$db" demo --media "$work/server/media" >/dev/null
"$build/glimzo-server" admin --db "$db" config set --package morvane.studio.glimzo --showad 0 --event 0 >/dev/null
"$build/glimzo-server" serve --db "$db" --media "$work/server/media" --listen 127.0.0.1:0 \
  >"$work/server/out" 2>"$work/server/log" &
server_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server/out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "state_shots: the server did not start"; cat "$work/server/log"; exit 1; }
url="http://127.0.0.1:$port"

# Plays tools/state_shots/NAME.txt on a fresh data folder; "@OUT@" in it is the output folder
# with the flow's name as prefix, "@CODE@" a backup code made beforehand.
play() {
  local name=$1; shift
  local data="$work/data-$name"
  rm -rf "$data"; mkdir -p "$data"
  # A fixed push device id: the plug-in keeps the one it finds.
  echo "00000000-0000-4000-8000-000000000023" >"$data/push-device-id.txt"
  sed -e "s|@OUT@|$out/$name|g" -e "s|@CODE@|${code:-}|g" "$here/$name.txt" >"$work/$name.script"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/glimzo" --headless --data-dir "$data" \
    --script "$work/$name.script" --resources "$resources" --backend "$url" \
    --clock 1700010000 --tz Asia/Tokyo --seed 7 "$@" 2>"$out/$name.log" ||
    { echo "state_shots: $name failed (see $out/$name.log)"; exit 1; }
}

play menu
play level1
play hint
play giftcode

# The demo pack's document with the pictures' full addresses on this server (the document names
# them relative to its own folder, or, in older builds, to the media folder).
python3 - "$work/server/media/packs/1/pack.json" "$work/notification.json" "$url/media" <<'EOF'
import json, sys
doc = json.load(open(sys.argv[1]))
for q in doc["arr"]:
    for i in (0, 1):
        if not q[i].startswith("http"):
            q[i] = sys.argv[3] + "/" + (q[i] if q[i].startswith("packs/") else "packs/1/" + q[i])
pack = json.dumps(doc, separators=(",", ":"))
note = {"notification": {"payload": {"title": "Sample pack", "body": "3 new puzzles to play",
        "additionalData": {"quesArray": pack, "link": "", "size": "3"}}}}
open(sys.argv[2], "w").write(json.dumps(note))
EOF
play quizpack --notification "$work/notification.json"

# A backup made on the server, restored by its code.
code=$(curl -s -X POST -H 'Content-Type: application/json' \
  --data '{"snapshot":{"version":1,"level":57,"chapter":3,"maxLevel":60,"maxChapter":3,"coins":1234,"dailyDay":4,"dailyLast":1699990000,"dailyStep":1699974000,"shared":true,"giftCodes":["WELCOME50"]}}' \
  "$url/glimzo/backup" | sed -n 's/.*"code":"\([^"]*\)".*/\1/p')
[ -n "$code" ] || { echo "state_shots: no backup code from the server"; exit 1; }
play restore
# The code differs per run; the dump of the field would show it.
echo "state_shots: $(ls "$out" | grep -c -E '\.(png|json)$') files in $out"
