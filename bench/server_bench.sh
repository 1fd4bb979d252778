#!/usr/bin/env bash
# Benchmark of glimzo-server, run by hand (never by the tests): wrk against the app-info and the
# gift-code endpoints at 8, 64 and 256 connections, on SQLite and on PostgreSQL (a throwaway
# cluster, skipped when PostgreSQL cannot start), each beside a cpp-httplib hello-world server
# with the same settings measured in the same run. Prints requests per second, p99 latency and
# the ratio server/hello. Needs a build (./test.sh or cmake --build build) and wrk (scripts/setup.sh test).
#   bench/server_bench.sh [SECONDS_PER_RUN]
# SERVER_OPTIONS adds serve options, e.g. SERVER_OPTIONS="--cache-ms 0" for app info straight
# from the database on every request.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECS=${1:-5}
SERVER=$BUILD_DIR/glimzo-server
HELLO=$BUILD_DIR/bench/hello_server
command -v wrk >/dev/null || { echo "wrk is missing: run scripts/setup.sh test"; exit 1; }
[ -x "$SERVER" ] && [ -x "$HELLO" ] || { echo "build first: cmake --build $BUILD_DIR --target glimzo-server hello_server"; exit 1; }

WORK=$(mktemp -d /tmp/glimzo-bench-XXXXXX)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  [ -f "$WORK/pg.env" ] && tests/server/pg_cluster.sh stop "$WORK/pg.env" >/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_server NAME COMMAND...: runs it, waits for "listening on HOST:PORT", sets PORT.
start_server() {
  local name=$1; shift
  "$@" > "$WORK/$name.out" 2> "$WORK/$name.err" &
  PIDS+=($!)
  for _ in $(seq 1 200); do
    if grep -q '^listening on ' "$WORK/$name.out" 2>/dev/null; then
      PORT=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$WORK/$name.out")
      return 0
    fi
    sleep 0.05
  done
  echo "$name did not start:"; cat "$WORK/$name.err"; exit 1
}

# measure URL CONNECTIONS -> "RPS P99_MS"
measure() {
  local url=$1 conns=$2 threads=4
  [ "$conns" -lt "$threads" ] && threads=$conns
  local out
  out=$(wrk -t"$threads" -c"$conns" -d"${SECS}s" --latency "$url")
  local rps p99
  rps=$(echo "$out" | awk '/^Requests\/sec:/ {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
  # wrk prints latencies as 850.00us, 1.23ms or 1.02s: bring them to milliseconds.
  p99=$(echo "$p99" | awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000}; printf "%.2f", v}')
  echo "$rps $p99"
}

start_server hello "$HELLO"
HELLO_URL="http://127.0.0.1:$PORT/hello"

# The machine may be shared: each figure of the server is taken right after the hello-world one
# it is compared with, so that both see the same load.
printf '%-10s %-9s %5s %12s %9s %12s %9s %7s\n' backend endpoint conns "req/s" "p99 ms" "hello req/s" "hello p99" ratio
run_backend() {
  local backend=$1 db=$2
  "$SERVER" admin --db "$db" demo --media "$WORK/media-$backend" > /dev/null
  "$SERVER" admin --db "$db" giftcode add BENCH --coins 1 --kind 0 --uses 1000000000 > /dev/null
  start_server "server-$backend" "$SERVER" serve --db "$db" --media "$WORK/media-$backend" --listen 127.0.0.1:0 ${SERVER_OPTIONS:-}
  local base="http://127.0.0.1:$PORT"
  local info="$base/Trelmo/processRequest.php?cmd=0&typeos=1&version=3.3&package=morvane.studio.glimzo&typeadmob=1&user=&country="
  local gift="$base/Trelmo/GiftCode/getGift.php?typeOS=1&package=morvane.studio.glimzo&giftcode=BENCH"
  for endpoint in app-info gift-code; do
    local url=$info; [ "$endpoint" = gift-code ] && url=$gift
    for c in 8 64 256; do
      read -r hr hp <<< "$(measure "$HELLO_URL" "$c")"
      read -r r p <<< "$(measure "$url" "$c")"
      ratio=$(awk -v a="$r" -v b="$hr" 'BEGIN {printf "%.2f", a / b}')
      printf '%-10s %-9s %5s %12s %9s %12s %9s %7s\n' "$backend" "$endpoint" "$c" "$r" "$p" "$hr" "$hp" "$ratio"
    done
  done
  echo "$backend: $("$SERVER" admin --db "$db" giftcode show BENCH | grep '^used:') redemptions counted"
}

run_backend sqlite "sqlite:$WORK/bench.db"
tests/server/pg_cluster.sh start "$WORK/pg.env" durable > /dev/null
if grep -q '^postgresql://' "$WORK/pg.env"; then
  admin_url=$(cat "$WORK/pg.env")
  psql "$admin_url" -qc 'CREATE DATABASE bench' > /dev/null
  run_backend postgresql "${admin_url/\/postgres\?//bench?}"
else
  echo "postgresql: $(cat "$WORK/pg.env")"
fi
