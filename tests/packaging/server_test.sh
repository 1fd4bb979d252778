#!/usr/bin/env bash
# The server as an operator gets it: the Debian package names its library packages, its unit passes
# systemd's checks with the hardening in place, its maintainer scripts make the account, folders
# and private settings file (and keep an edited one), and the unpacked program serves and answers
# admin commands.
# Usage: server_test.sh BUILD_DIR PACKAGE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
PACKAGES=$2
. "$(dirname "$0")/lib.sh"
T=$(mktemp -d)
SERVER_PID=
cleanup() {
    [ -z "$SERVER_PID" ] || kill "$SERVER_PID" 2> /dev/null || true
    rm -rf "$T"
}
trap cleanup EXIT

deb=$(ls "$PACKAGES"/glimzo-server_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = glimzo-server ] || fail "package name"
check_depends "$deb" "$BUILD/glimzo-server"
grep -q adduser <<< "$(dpkg-deb -f "$deb" Depends)" || fail "the package does not depend on adduser"
unit=usr/lib/systemd/system/glimzo-server.service
check_contents "$deb" usr/bin/glimzo-server "$unit" usr/share/glimzo-server/glimzo-server.conf \
    usr/share/glimzo-server/nginx-glimzo.conf \
    usr/share/man/man8/glimzo-server.8.gz usr/share/doc/glimzo-server/copyright
dpkg-deb -x "$deb" "$T/root"
dpkg-deb -e "$deb" "$T/control"
for script in postinst prerm postrm; do
    [ -x "$T/control/$script" ] || fail "no $script in the package"
done

# ---- the unit
grep -qx 'ExecStart=/usr/bin/glimzo-server serve .*' "$T/root/$unit" || fail "the unit does not start /usr/bin/glimzo-server"
for setting in User=glimzo-server StateDirectory=glimzo-server Restart=on-failure ProtectSystem=strict \
               NoNewPrivileges=yes ProtectHome=yes PrivateTmp=yes CapabilityBoundingSet=; do
    grep -qx "$setting" "$T/root/$unit" || fail "the unit lacks $setting"
done
# systemd-analyze checks that the program exists: point the copy at the unpacked one.
mkdir "$T/units"
sed "s|^ExecStart=/usr/bin/glimzo-server|ExecStart=$T/root/usr/bin/glimzo-server|" "$T/root/$unit" \
    > "$T/units/glimzo-server.service"
out=$(cd "$T/units" && MANPATH="$T/root/usr/share/man" systemd-analyze verify ./glimzo-server.service 2>&1) \
    || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify warns: $out"
exposure=$(cd "$T/units" && systemd-analyze security --offline=yes ./glimzo-server.service 2>&1 \
    | sed -n 's/.*Overall exposure level for glimzo-server.service: \([0-9.]*\).*/\1/p')
[ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level"
echo "exposure level: $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "exposure level $exposure is above 2.0"

# ---- the maintainer scripts, run on the unpacked root with the system commands recorded
mkdir "$T/bin"
for cmd in getent adduser chown deb-systemd-helper deb-systemd-invoke systemctl; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n[ "%s" != getent ]\n' "$cmd" "$T" "$cmd" > "$T/bin/$cmd"
    chmod +x "$T/bin/$cmd"
done
run_script() { DPKG_ROOT="$T/root" PATH="$T/bin:$PATH" sh "$T/control/$1" "${@:2}"; }
run_script postinst configure
conf="$T/root/etc/glimzo-server/glimzo-server.conf"
grep -q '^adduser --system --group .*glimzo-server$' "$T/calls" || fail "postinst makes no system account"
grep -qx "chown glimzo-server:glimzo-server $T/root/var/lib/glimzo-server $T/root/var/lib/glimzo-server/media" \
    "$T/calls" || fail "postinst does not give the data folders to the account"
grep -qx "chown root:glimzo-server $conf.new" "$T/calls" || fail "postinst does not give the settings to the group"
[ "$(stat -c %a "$conf")" = 640 ] || fail "the settings file is not private"
[ "$(stat -c %a "$T/root/var/lib/glimzo-server")" = 750 ] || fail "the data folder is open to others"
cmp -s "$conf" "$T/root/usr/share/glimzo-server/glimzo-server.conf" || fail "the settings are not the defaults"
grep -q '^deb-systemd-helper enable glimzo-server.service' "$T/calls" || fail "postinst does not enable the service"
# An upgrade keeps what the operator wrote.
echo 'GLIMZO_SERVER_LISTEN=0.0.0.0:8443' >> "$conf"
run_script postinst configure 1.0.0
grep -q '^GLIMZO_SERVER_LISTEN=0.0.0.0:8443' "$conf" || fail "an upgrade overwrote the settings"
run_script prerm remove
run_script postrm purge
[ ! -e "$conf" ] || fail "a purge leaves the settings file"

# ---- the unpacked program
server="$T/root/usr/bin/glimzo-server"
db="sqlite:$T/data/glimzo.db"
mkdir -p "$T/data/media"
"$server" admin --db "$db" giftcode add WELCOME --coins 100 --kind 1 --uses 3 > /dev/null
"$server" admin --db "$db" giftcode show WELCOME | grep -qx 'left: 3' || fail "admin does not show the new code"
"$server" serve --db "$db" --media "$T/data/media" --listen 127.0.0.1:0 > "$T/serve.txt" 2>&1 &
SERVER_PID=$!
address=
for _ in $(seq 1 600); do
    # The shell may not have made the file yet.
    address=$(sed -n 's/^listening on \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$T/serve.txt" 2> /dev/null || true)
    [ -n "$address" ] && break
    kill -0 "$SERVER_PID" 2> /dev/null || { cat "$T/serve.txt" >&2; fail "the server stopped"; }
    sleep 0.05
done
[ -n "$address" ] || fail "the server never said where it listens"
exec 3<> "/dev/tcp/${address%:*}/${address#*:}"
printf 'GET /Trelmo/GiftCode/getGift.php?typeOS=1&package=morvane.studio.glimzo&giftcode=WELCOME HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' "$address" >&3
answer=$(cat <&3)
exec 3<&-
grep -q '^HTTP/1.1 200' <<< "$answer" || fail "the gift code request failed: $answer"
grep -q '\[100, *1\]' <<< "$answer" || fail "the gift code did not pay: $answer"
kill -TERM "$SERVER_PID"
wait "$SERVER_PID" || fail "the server did not stop cleanly on SIGTERM"
SERVER_PID=
"$server" admin --db "$db" giftcode show WELCOME | grep -qx 'left: 2' || fail "the redemption was not counted"
# The unpacked copy seeds the demo from its own share/glimzo-server/demo: marked here so that a
# copy taken from the source tree would show.
unset GLIMZO_SERVER_DEMO_DIR
printf 'installed copy' >> "$T/root/usr/share/glimzo-server/demo/ads/lantern-maze.png"
"$server" admin --db "sqlite:$T/demo.db" demo --media "$T/demo-media" > "$T/demo.txt" \
    || { cat "$T/demo.txt" >&2; fail "admin demo failed"; }
cmp -s "$T/demo-media/ads/lantern-maze.png" "$T/root/usr/share/glimzo-server/demo/ads/lantern-maze.png" \
    || fail "admin demo did not take the installed demo pictures"
"$server" admin --db "sqlite:$T/demo.db" giftcode show WELCOME50 > /dev/null || fail "the demo codes are missing"
echo "ok: $(basename "$deb")"
