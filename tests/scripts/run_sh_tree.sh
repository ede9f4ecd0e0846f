# Sourced by the tests of scripts/run.sh: a scratch checkout in which the checkout's run.sh and
# db.sh run (with the maintainer scripts' shared functions that run.sh reads settings with), whose
# deps.sh and build.sh do nothing. The stand-in server is the real one; in place of Orvanto runs a
# small program that connects to the server its settings name, found as Orvanto finds them (the
# user's own Orvanto.ini once it exists, else the installation's copy in $ORVANTO_ETC). The user's
# settings live in a folder of the test ($XDG_CONFIG_HOME), never the caller's own.
# Sourced with the checkout and the orvsrv-sim program as its arguments; sets work and tree. A test
# that starts more sets on_exit to a command of its own, run first at the end.
repo=$1
simulator=$2
work=$(mktemp -d)
tree=$work/tree
on_exit=:
cleanup() {
    eval "$on_exit"
    stop_stand_in
    ORV_DB_DIR=$tree/var/db "$tree/scripts/db.sh" stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ ! -f "$tree/var/orvsrv-sim.log" ] || cat "$tree/var/orvsrv-sim.log"; exit 1; }

# Ends the stand-in server that a run of the scratch checkout started, and waits until it is gone.
stop_stand_in() {
    local pid
    [ -f "$tree/var/orvsrv-sim.pid" ] || return 0
    pid=$(cat "$tree/var/orvsrv-sim.pid")
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = orvsrv-sim ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 600); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = orvsrv-sim ] || return 0
        sleep 0.1
    done
    return 1
}

mkdir -p "$tree/scripts" "$tree/packaging" "$tree/build/tools/orvsrv-sim" "$tree/build/apps/Orvanto" \
    "$work/config"
cp "$repo/scripts/run.sh" "$repo/scripts/db.sh" "$tree/scripts/"
cp "$repo/packaging/common.sh" "$tree/packaging/"
for s in deps.sh build.sh; do printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/$s"; chmod +x "$tree/scripts/$s"; done
ln -s "$repo/sql" "$tree/sql"
ln -s "$simulator" "$tree/build/tools/orvsrv-sim/orvsrv-sim"
export XDG_CONFIG_HOME=$work/config
# The program: "hold OUT" writes OUT.connected once connected, then what the server sends into OUT
# (empty when the server closed the connection); any other argument connects and ends. It fails
# when nothing listens on the port its settings name.
cat >"$tree/build/apps/Orvanto/Orvanto" <<'PROGRAM'
#!/usr/bin/env python3
import os, re, socket, sys
own = os.path.join(os.environ["XDG_CONFIG_HOME"], "Brennix Software", "Orvanto", "Orvanto.ini")
settings = own if os.path.exists(own) else os.environ["ORVANTO_ETC"] + "/Orvanto.ini"
ini = open(settings, "rb").read().decode("latin-1")
port = int(re.search(r"(?im)^\s*OrvantoSocketPort\s*=\s*(\d+)", ini).group(1))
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

# A free port for a stand-in server, as db.sh picks one for the database; not one of the ports
# named as arguments.
free_port() {
    local port taken
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 12000))   # below the range of outgoing connections' ports, as db.sh
        taken=0
        for p in "$@"; do [ "$p" != "$port" ] || taken=1; done
        [ $taken -eq 0 ] && ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    done
    echo "$port"
}
unset ORV_DB_DIR ORV_BUILD_DIR ORV_SRV_PORT
