#!/usr/bin/env bash
# A second scripts/run.sh (docs/building-and-testing.md passes start requests that way) reuses the
# database and the stand-in messaging server of the first and stops nothing: the first program
# stays connected and still gets what the server pushes. run.sh runs in a scratch checkout
# (run_sh_tree.sh).
#   run_sh_second_run_reuses.sh <repo> <orvsrv-sim program>
set -euo pipefail
first=
# shellcheck source=run_sh_tree.sh
. "$(dirname "$0")/run_sh_tree.sh" "$1" "$2"
on_exit='[ -z "$first" ] || kill "$first" 2>/dev/null || true'
ORV_SRV_PORT=$(free_port)
export ORV_SRV_PORT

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
