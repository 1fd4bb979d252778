#!/usr/bin/env bash
# Installs what is missing, builds the game and the backend server, starts a local server on
# 127.0.0.1 (a free port; its SQLite file and media under the player's data folder, seeded with
# the demo content) and then the game pointed at it. The server stops when the game exits.
# `--offline` plays without the server. Other arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}

offline=0
args=()
data_dir=""
prev=""
for a in "$@"; do
  if [ "$a" = "--offline" ]; then offline=1; else args+=("$a"); fi
  [ "$prev" = "--data-dir" ] && data_dir=$a
  prev=$a
done

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ "$offline" = 1 ]; then
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target glimzo
  exec "$BUILD_DIR/glimzo" ${args[@]+"${args[@]}"}
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target glimzo glimzo-server

# The game's writable folder, as the game chooses it.
if [ -z "$data_dir" ]; then data_dir=${XDG_DATA_HOME:-$HOME/.local/share}/glimzo; fi
server_dir=$data_dir/server
mkdir -p "$server_dir/media"
db="sqlite:$server_dir/server.db"
"$BUILD_DIR/glimzo-server" admin --db "$db" demo --media "$server_dir/media" > /dev/null

out=$(mktemp)
"$BUILD_DIR/glimzo-server" serve --db "$db" --media "$server_dir/media" --listen 127.0.0.1:0 \
  > "$out" 2>> "$server_dir/server.log" &
server_pid=$!
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  rm -f "$out"
}
trap stop_server EXIT
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "play.sh: the local server did not start (see $server_dir/server.log); playing offline"
  stop_server
  trap - EXIT
  exec "$BUILD_DIR/glimzo" ${args[@]+"${args[@]}"}
fi
echo "play.sh: local server on http://127.0.0.1:$port (data in $server_dir)"
"$BUILD_DIR/glimzo" --backend "http://127.0.0.1:$port" ${args[@]+"${args[@]}"}
