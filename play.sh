#!/usr/bin/env bash
# Installs what building and playing need (never the test tools), builds the game and the
# backend server, starts a local server on 127.0.0.1 (a free port; its SQLite file and media
# under the player's data folder, seeded with the demo content) and then the game pointed at it.
# The server stops however this script ends: the game exits, Ctrl-C, a kill (a trap), or this
# shell dies outright (the server gets SIGTERM from the kernel when its parent goes).
# `--offline` plays without the server. Other arguments go to the game; `--data-dir DIR` and
# `--data-dir=DIR` also choose where the server's files go.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh play
BUILD_DIR=${BUILD_DIR:-build}

offline=0
args=()
data_dir=""
prev=""
for a in "$@"; do
  case "$a" in
    --offline) offline=1 ;;
    --data-dir=*) data_dir=${a#--data-dir=}; args+=("$a") ;;
    *)
      [ "$prev" = "--data-dir" ] && data_dir=$a
      args+=("$a")
      ;;
  esac
  prev=$a
done

# A first configure leaves out the tests and benchmarks (they need the test set-up); a build
# folder that ./test.sh configured keeps its choice.
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" >/dev/null
else
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLIMZO_TESTS=OFF -DGLIMZO_BENCH=OFF >/dev/null
fi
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
server_pid=""
game_pid=""
stop_server() {
  if [ -n "$game_pid" ]; then
    kill "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    game_pid=""
  fi
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
  rm -f "$out"
}
trap stop_server EXIT
# A signal ends the script through its EXIT trap, with the shell's usual status for it.
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# setpriv (util-linux) asks the kernel to send the server SIGTERM when this shell dies, even by
# SIGKILL, where no trap runs.
"${SETPRIV:-setpriv}" --pdeathsig TERM -- \
  "$BUILD_DIR/glimzo-server" serve --db "$db" --media "$server_dir/media" --listen 127.0.0.1:0 \
  > "$out" 2>> "$server_dir/server.log" &
server_pid=$!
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
  trap - EXIT INT TERM HUP
  exec "$BUILD_DIR/glimzo" ${args[@]+"${args[@]}"}
fi
echo "play.sh: local server on http://127.0.0.1:$port (data in $server_dir)"
# The game runs as a child waited for, so that a signal to this script runs its trap at once (the
# trap ends the game as well); the game's own status is this script's.
"$BUILD_DIR/glimzo" --backend "http://127.0.0.1:$port" ${args[@]+"${args[@]}"} &
game_pid=$!
status=0
wait "$game_pid" || status=$?
game_pid=""
exit "$status"
