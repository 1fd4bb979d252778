#!/usr/bin/env bash
# Benchmark of glimzo-server, run by hand (never by the tests), each figure beside its anchors
# measured right before it in the same run:
#   1. wrk against app info, a house ad and a gift redemption at 8, 64 and 256 connections, on
#      SQLite and on PostgreSQL (a throwaway cluster, skipped when PostgreSQL cannot start),
#      beside Debian's nginx answering a fixed 200 from memory and the cpp-httplib hello-world
#      (bench/server/hello_server.cpp). The servers under test and both anchors run on the same
#      CORES cores (nginx with that many worker processes, glimzo-server with that many I/O
#      threads), wrk on the others.
#   2. Redemptions against app info on SQLite (both at 64 connections, from part 1).
#   3. App info at 64 connections with 8,000 held push polls and 8,000 slow connections open
#      (bench/server/poll_load, from 127.0.0.2 to 127.0.0.9) against the same without them:
#      throughput, p99, and the server's RSS.
# Prints requests per second, p99 latency and the ratios. Needs a build (./test.sh or cmake
# --build build) and wrk and nginx (scripts/setup.sh test).
#   bench/server_bench.sh [SECONDS_PER_RUN]
# CORES (default 4) sets the cores of the servers; SERVER_OPTIONS adds serve options (e.g.
# "--cache-ms 0" for app info straight from the database on every request); POLLS and SLOW set
# the load of part 3 (default 8000 each); PARTS picks parts ("1 3", default "1 2 3"); ENDPOINTS,
# CONNS and BACKENDS narrow part 1 (e.g. ENDPOINTS=app-info CONNS=64 BACKENDS=sqlite).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECS=${1:-5}
CORES=${CORES:-4}
POLLS=${POLLS:-8000}
SLOW=${SLOW:-8000}
PARTS=${PARTS:-1 2 3}
ENDPOINTS=${ENDPOINTS:-app-info house-ad gift-code}
CONNS=${CONNS:-8 64 256}
BACKENDS=${BACKENDS:-sqlite postgresql}
SERVER=$BUILD_DIR/glimzo-server
HELLO=$BUILD_DIR/bench/hello_server
LOAD=$BUILD_DIR/bench/poll_load
NGINX=/usr/sbin/nginx
command -v wrk >/dev/null || { echo "wrk is missing: run scripts/setup.sh test"; exit 1; }
[ -x "$NGINX" ] || { echo "nginx is missing: run scripts/setup.sh test"; exit 1; }
[ -x "$SERVER" ] && [ -x "$HELLO" ] && [ -x "$LOAD" ] || {
  echo "build first: cmake --build $BUILD_DIR --target glimzo-server hello_server poll_load"; exit 1; }
TOTAL_CORES=$(nproc)
[ "$TOTAL_CORES" -gt "$CORES" ] || { echo "need more than CORES=$CORES cores (wrk runs on the others)"; exit 1; }
SERVER_CPUS="0-$((CORES - 1))"
WRK_CPUS="$CORES-$((TOTAL_CORES - 1))"

WORK=$(mktemp -d /tmp/glimzo-bench-XXXXXX)
chmod 755 "$WORK"
PIDS=()
NGINX_PID=
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  [ -z "$NGINX_PID" ] || kill "$NGINX_PID" 2>/dev/null || true
  [ -f "$WORK/pg.env" ] && tests/server/pg_cluster.sh stop "$WORK/pg.env" >/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_server NAME COMMAND...: runs it on the servers' cores, waits for "listening on
# HOST:PORT", sets PORT and PID.
start_server() {
  local name=$1; shift
  taskset -c "$SERVER_CPUS" "$@" > "$WORK/$name.out" 2> "$WORK/$name.err" &
  PID=$!
  PIDS+=("$PID")
  for _ in $(seq 1 200); do
    if grep -q '^listening on ' "$WORK/$name.out" 2>/dev/null; then
      PORT=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$WORK/$name.out")
      return 0
    fi
    sleep 0.05
  done
  echo "$name did not start:"; cat "$WORK/$name.err"; exit 1
}

# CPU time (clock ticks, user + system) of the processes PIDS... so far.
cpu_ticks() {
  local sum=0 p
  for p in "$@"; do sum=$((sum + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done
  echo "$sum"
}

# measure URL CONNECTIONS [PIDS...] -> "RPS P99_MS CPU_US_PER_REQUEST" (the CPU time the given
# processes spent per answered request; a figure that a busy machine disturbs less than req/s)
measure() {
  local url=$1 conns=$2 threads=4
  shift 2
  [ "$conns" -lt "$threads" ] && threads=$conns
  local out before after=0
  before=$(cpu_ticks "$@")
  out=$(taskset -c "$WRK_CPUS" wrk -t"$threads" -c"$conns" -d"${SECS}s" --latency "$url")
  after=$(cpu_ticks "$@")
  local rps p99 total
  total=$(echo "$out" | awk '/requests in/ {print $1}')
  rps=$(echo "$out" | awk '/^Requests\/sec:/ {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
  # wrk prints latencies as 850.00us, 1.23ms or 1.02s: bring them to milliseconds.
  p99=$(echo "$p99" | awk '{v=$1; if (v ~ /us$/) {sub(/us$/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms$/,"",v)} else if (v ~ /s$/) {sub(/s$/,"",v); v*=1000}; printf "%.2f", v}')
  echo "$rps $p99 $(awk -v t=$((after - before)) -v n="$total" -v hz="$(getconf CLK_TCK)" \
    'BEGIN {printf "%.1f", (n > 0 ? t * 1e6 / hz / n : 0)}')"
}

rss_mb() { awk '/^VmRSS:/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }

# ---- the anchors
start_server hello "$HELLO"
HELLO_URL="http://127.0.0.1:$PORT/hello"

NGINX_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$WORK/nginx"
cat > "$WORK/nginx/nginx.conf" <<EOF
worker_processes $CORES;
worker_rlimit_nofile 20000;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 100000;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    location / { default_type text/plain; return 200 "hello"; }
  }
}
EOF
as_nginx=()
# nginx should not run as root: under root it runs as nobody, from its own folder.
if [ "$(id -u)" -eq 0 ]; then chown -R nobody "$WORK/nginx"; as_nginx=(runuser -u nobody --); fi
taskset -c "$SERVER_CPUS" "${as_nginx[@]}" "$NGINX" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log"
for _ in $(seq 1 100); do [ -s "$WORK/nginx/nginx.pid" ] && break; sleep 0.05; done
NGINX_PID=$(cat "$WORK/nginx/nginx.pid")
NGINX_WORKERS=$(pgrep -P "$NGINX_PID" | tr '\n' ' ')
NGINX_URL="http://127.0.0.1:$NGINX_PORT/"

echo "glimzo-server, nginx and the hello-world on $CORES cores ($SERVER_CPUS), wrk on cores $WRK_CPUS, ${SECS}s a run"
echo "(cpu: microseconds of CPU per request, glimzo-server's and nginx's workers')"
printf '%-10s %-9s %5s %10s %8s %6s %10s %8s %6s %10s %8s %8s %8s\n' backend endpoint conns "req/s" "p99 ms" cpu \
  "nginx r/s" "p99 ms" cpu "hello r/s" "p99 ms" "/nginx" "/hello"
declare -A RATE
run_backend() {
  local backend=$1 db=$2
  "$SERVER" admin --db "$db" demo --media "$WORK/media-$backend" > /dev/null
  "$SERVER" admin --db "$db" giftcode add BENCH --coins 1 --kind 0 --uses 1000000000 > /dev/null
  start_server "server-$backend" "$SERVER" serve --db "$db" --media "$WORK/media-$backend" --listen 127.0.0.1:0 \
    --io-threads "$CORES" ${SERVER_OPTIONS:-}
  local base="http://127.0.0.1:$PORT" server_pid=$PID
  local q="typeos=1&version=3.3&package=morvane.studio.glimzo&typeadmob=1&user=&country="
  local info="$base/Trelmo/processRequest.php?cmd=0&$q"
  local ad="$base/Trelmo/processRequest.php?cmd=1&$q&idapp=morvane.studio.glimzo&local=0"
  local gift="$base/Trelmo/GiftCode/getGift.php?typeOS=1&package=morvane.studio.glimzo&giftcode=BENCH"
  for endpoint in $ENDPOINTS; do
    local url=$info
    [ "$endpoint" = house-ad ] && url=$ad
    [ "$endpoint" = gift-code ] && url=$gift
    for c in $CONNS; do
      # shellcheck disable=SC2086
      read -r nr np nc <<< "$(measure "$NGINX_URL" "$c" $NGINX_WORKERS)"
      read -r hr hp _ <<< "$(measure "$HELLO_URL" "$c")"
      read -r r p sc <<< "$(measure "$url" "$c" "$server_pid")"
      RATE[$backend-$endpoint-$c]=$r
      printf '%-10s %-9s %5s %10s %8s %6s %10s %8s %6s %10s %8s %8s %8s\n' "$backend" "$endpoint" "$c" "$r" "$p" \
        "$sc" "$nr" "$np" "$nc" "$hr" "$hp" "$(awk -v a="$r" -v b="$nr" 'BEGIN {printf "%.2f", a / b}')" \
        "$(awk -v a="$r" -v b="$hr" 'BEGIN {printf "%.2f", a / b}')"
    done
  done
  echo "$backend: $("$SERVER" admin --db "$db" giftcode show BENCH | grep '^used:') redemptions counted"
  kill "$PID"; wait "$PID" 2>/dev/null || true
}

case " $PARTS " in
*" 1 "*|*" 2 "*)
  case " $BACKENDS " in *" sqlite "*) run_backend sqlite "sqlite:$WORK/bench.db" ;; esac
  case " $PARTS $ENDPOINTS $CONNS " in *" 2 "*app-info*gift-code*" 64 "*)
    echo "sqlite: redemptions / app info at 64 connections = $(awk -v a="${RATE[sqlite-gift-code-64]}" \
      -v b="${RATE[sqlite-app-info-64]}" 'BEGIN {printf "%.2f", a / b}')" ;;
  esac
  case " $PARTS | $BACKENDS " in *" 1 "*postgresql*)
    tests/server/pg_cluster.sh start "$WORK/pg.env" durable > /dev/null
    if grep -q '^postgresql://' "$WORK/pg.env"; then
      admin_url=$(cat "$WORK/pg.env")
      psql "$admin_url" -qc 'CREATE DATABASE bench' > /dev/null
      run_backend postgresql "${admin_url/\/postgres\?//bench?}"
    else
      echo "postgresql: $(cat "$WORK/pg.env")"
    fi ;;
  esac ;;
esac

# ---- held polls and slow connections
case " $PARTS " in *" 3 "*)
  db="sqlite:$WORK/load.db"
  "$SERVER" admin --db "$db" demo --media "$WORK/media-load" > /dev/null
  # The load comes from eight addresses, POLLS + SLOW connections in all.
  per_address=$(( (POLLS + SLOW) / 8 + 64 ))
  start_server server-load "$SERVER" serve --db "$db" --media "$WORK/media-load" --listen 127.0.0.1:0 \
    --io-threads "$CORES" --max-connections-per-address "$per_address" ${SERVER_OPTIONS:-}
  server_pid=$PID
  info="http://127.0.0.1:$PORT/Trelmo/processRequest.php?cmd=0&typeos=1&version=3.3&package=morvane.studio.glimzo&typeadmob=1&user=&country="
  idle_rss=$(rss_mb "$server_pid")
  read -r r0 p0 _ <<< "$(SECS=$(( SECS > 15 ? SECS : 15 )) measure "$info" 64)"
  rss0=$(rss_mb "$server_pid")
  taskset -c "$WRK_CPUS" "$LOAD" "$PORT" "$POLLS" "$SLOW" $((SECS + 90)) > "$WORK/load.out" 2>&1 &
  load_pid=$!
  PIDS+=("$load_pid")
  for _ in $(seq 1 600); do grep -q '^ready' "$WORK/load.out" && break; sleep 0.1; done
  grep -q '^ready' "$WORK/load.out" || { echo "the load did not come up:"; tail -3 "$WORK/load.out"; exit 1; }
  # Measured over at least 15 s, so that the polls' 10 s waits run out and are asked again and
  # the slow connections are closed at their head deadline and come back while it runs.
  sleep 3
  long=$(( SECS > 15 ? SECS : 15 ))
  read -r r1 p1 _ <<< "$(SECS=$long measure "$info" 64)"
  rss1=$(rss_mb "$server_pid")
  held=$(tail -1 "$WORK/load.out")
  kill "$load_pid" 2>/dev/null || true; wait "$load_pid" 2>/dev/null || true
  echo
  echo "app info at 64 connections, SQLite; idle RSS ${idle_rss} MB"
  printf '%-44s %10s %8s %8s\n' "" "req/s" "p99 ms" "RSS MB"
  printf '%-44s %10s %8s %8s\n' "alone" "$r0" "$p0" "$rss0"
  printf '%-44s %10s %8s %8s\n' "with $POLLS held polls + $SLOW slow connections" "$r1" "$p1" "$rss1"
  echo "throughput with the load / without: $(awk -v a="$r1" -v b="$r0" 'BEGIN {printf "%.2f", a / b}') (load: $held)"
  ;;
esac
