#!/usr/bin/env bash
# A second scripts/run.sh (the README passes start requests that way) reuses the database and the
# stand-in messaging server of the first and stops nothing: the first program stays connected and
# still gets what the server pushes. The checkout's run.sh and db.sh run in a scratch tree whose
# deps.sh and build.sh do nothing; the stand-in server is the real one, and in place of Orvanto runs
# a small program that connects to the server named in the settings, as Orvanto does.
#   run_sh_second_run_reuses.sh <repo> <orvsrv-sim program>
set -euo pipefail
repo=$1
simulator=$2
work=$(mktemp -d)
tree=$work/tree
first=
cleanup() {
    [ -z "$first" ] || kill "$first" 2>/dev/null || true
    if [ -f "$tree/var/orvsrv-sim.pid" ]; then kill "$(cat "$tree/var/orvsrv-sim.pid")" 2>/dev/null || true; fi
    ORV_DB_DIR=$tree/var/db "$tree/scripts/db.sh" stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ ! -f "$tree/var/orvsrv-sim.log" ] || cat "$tree/var/orvsrv-sim.log"; exit 1; }

mkdir -p "$tree/scripts" "$tree/build/tools/orvsrv-sim" "$tree/build/apps/Orvanto"
cp "$repo/scripts/run.sh" "$repo/scripts/db.sh" "$tree/scripts/"
for s in deps.sh build.sh; do printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/$s"; chmod +x "$tree/scripts/$s"; done
ln -s "$repo/sql" "$tree/sql"
ln -s "$simulator" "$tree/build/tools/orvsrv-sim/orvsrv-sim"
# The program: "hold OUT" writes OUT.connected once connected, then what the server sends into OUT
# (empty when the server closed the connection); any other argument connects and ends.
cat >"$tree/build/apps/Orvanto/Orvanto" <<'PROGRAM'
#!/usr/bin/env python3
import os, re, socket, sys
ini = open(os.environ["ORVANTO_ETC"] + "/Orvanto.ini", "rb").read().decode("latin-1")
port = int(re.search(r"OrvantoSocketPort=(\d+)", ini).group(1))
s = socket.create_connection(("127.0.0.1", port), timeout=300)
if sys.argv[1:2] != ["hold"]:
    sys.exit(0)
out = sys.argv[2]
open(out + ".connected", "w").close()
try:
    data = s.recv(4096)
except OSError:
    data = b""
open(out + ".part", "wb").write(data)
os.rename(out + ".part", out)
PROGRAM
chmod +x "$tree/build/apps/Orvanto/Orvanto"

# A free port for the stand-in server, as db.sh picks one for the database.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for _ in $(seq 50); do
    port=$((20000 + RANDOM % 20000))
    port_free "$port" && break
done
export ORV_SRV_PORT=$port
unset ORV_DB_DIR ORV_BUILD_DIR

"$tree/scripts/run.sh" hold "$work/first" >"$work/run1.log" 2>&1 &
first=$!
for _ in $(seq 1200); do
    [ -f "$work/first.connected" ] && break
    kill -0 "$first" 2>/dev/null || { cat "$work/run1.log"; fail "the first run ended"; }
    sleep 0.1
done
[ -f "$work/first.connected" ] || { cat "$work/run1.log"; fail "the first program never connected"; }
server=$(cat "$tree/var/orvsrv-sim.pid")
database=$(cat "$tree/var/db/mysqld.pid")

"$tree/scripts/run.sh" /eml:lettera.eml >"$work/run2.log" 2>&1 || { cat "$work/run2.log"; fail "the second run failed"; }
[ "$(cat "$tree/var/orvsrv-sim.pid")" = "$server" ] || fail "the second run started another stand-in server"
kill -0 "$server" 2>/dev/null || fail "the second run stopped the stand-in server"
[ "$(cat "$tree/var/db/mysqld.pid")" = "$database" ] || fail "the second run started another database"
kill -0 "$first" 2>/dev/null || fail "the first program ended with the second run"

# The first program is still connected: a push reaches it.
echo 'push REFRESH 0 2 Avviso per tutti' >"$tree/var/orvsrv-sim.in"
for _ in $(seq 1200); do [ -f "$work/first" ] && break; sleep 0.1; done
[ -f "$work/first" ] || fail "the first program got nothing"
grep -q REFRESH "$work/first" || fail "the first program lost its server (it got: $(od -c "$work/first" | head -3))"
wait "$first" || fail "the first run ended with an error"
first=
echo "ok"
