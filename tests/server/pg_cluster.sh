#!/usr/bin/env bash
# Starts or stops the PostgreSQL cluster that one test run shares (a CTest fixture), in a fresh
# temporary folder, listening on a Unix socket only. PostgreSQL refuses to run as root, so under
# root the cluster belongs to Debian's `postgres` account. `start FILE` writes the cluster's
# address (postgresql://...) into FILE, or "skip: REASON" when PostgreSQL cannot start here, in
# which case the PostgreSQL tests skip with that message. `stop FILE` stops it and removes the
# folder. `start FILE durable` keeps fsync on (benchmarks).
set -uo pipefail
action=${1:-}
state=${2:-}
# "durable" keeps fsync on, for benchmarks; tests throw the cluster away and go without.
durability="-c fsync=off -c full_page_writes=off"
[ "${3:-}" = durable ] && durability=""
[ -n "$action" ] && [ -n "$state" ] || { echo "usage: $0 start|stop STATE_FILE"; exit 2; }

skip() {
  echo "skip: $*" > "$state"
  echo "pg_cluster: PostgreSQL tests will be skipped: $*"
  exit 0
}

bindir=""
for d in /usr/lib/postgresql/*/bin; do [ -x "$d/initdb" ] && bindir=$d; done

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$action" in
start)
  [ -n "$bindir" ] || skip "no PostgreSQL server binaries (Debian package postgresql)"
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then skip "running as root and there is no postgres account"; fi
  dir=$(mktemp -d /tmp/glimzo-pg-XXXXXX) || skip "no temporary folder"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  chmod 700 "$dir"
  if ! as_owner "$bindir/initdb" -D "$dir/data" -U glimzo -A trust --no-sync -E UTF8 --locale=C.UTF-8 > "$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log"; rm -rf "$dir"; skip "initdb failed"
  fi
  # No TCP at all: the socket lives in the folder.
  if ! as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
      -o "-c listen_addresses='' -k $dir -p 5432 $durability -c max_connections=600 -c shared_buffers=32MB" > /dev/null; then
    cat "$dir/server.log"; rm -rf "$dir"; skip "the server did not start"
  fi
  echo "postgresql://glimzo@/postgres?host=$dir&port=5432" > "$state"
  echo "$dir" > "$state.dir"
  echo "pg_cluster: started in $dir"
  ;;
stop)
  if [ -f "$state.dir" ]; then
    dir=$(cat "$state.dir")
    if [ -d "$dir/data" ]; then as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop > /dev/null 2>&1; fi
    case "$dir" in /tmp/glimzo-pg-*) rm -rf "$dir" ;; esac
    rm -f "$state.dir"
  fi
  rm -f "$state"
  echo "pg_cluster: stopped"
  ;;
*) echo "usage: $0 start|stop STATE_FILE"; exit 2 ;;
esac
