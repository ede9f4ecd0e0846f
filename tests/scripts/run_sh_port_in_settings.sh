#!/usr/bin/env bash
# The program of a scripts/run.sh connects to the stand-in messaging server that run started: a run
# on another port (ORV_SRV_PORT) than an earlier one sets that port in var/etc/Orvanto.ini and keeps
# every other line of the file; a user's own Orvanto.ini naming another port stops the run before
# the program starts, naming that file, which stays as it was.
#   run_sh_port_in_settings.sh <repo> <orvsrv-sim program>
set -euo pipefail
# shellcheck source=run_sh_tree.sh
. "$(dirname "$0")/run_sh_tree.sh" "$1" "$2"
first_port=$(free_port)
second_port=$(free_port "$first_port")
settings=$tree/var/etc/Orvanto.ini
own=$XDG_CONFIG_HOME/Brennix\ Software/Orvanto/Orvanto.ini

ORV_SRV_PORT=$first_port "$tree/scripts/run.sh" >"$work/run1.log" 2>&1 || { cat "$work/run1.log"; fail "the first run failed"; }
expect_settings() { # what port
    [ "$(cat "$settings")" = "$(printf '; prove locali\r\n[parametrigenerali]\r\nServerAddr=127.0.0.1\r\nOrvantoSocketPort=%s\r\nOrvantoNomeDB=Orvanto\r\n[Altro]\r\nOrvantoSocketPort=1\r\n' "$2")" ] \
        || fail "$1: var/etc/Orvanto.ini is $(od -c "$settings")"
}
# The stand-in ends (as docs/stand-in-server.md says to end it); the user adds lines of their own,
# and writes the key in their own way.
stop_stand_in || fail "the stand-in did not end"
printf '; prove locali\r\n[parametrigenerali]\r\nServerAddr=127.0.0.1\r\n orvantosocketport = %s\r\nOrvantoNomeDB=Orvanto\r\n[Altro]\r\nOrvantoSocketPort=1\r\n' \
    "$first_port" >"$settings"

ORV_SRV_PORT=$second_port "$tree/scripts/run.sh" >"$work/run2.log" 2>&1 \
    || { cat "$work/run2.log"; fail "the program of the run on another port did not reach its stand-in"; }
[ "$(cut -d' ' -f1 "$tree/var/orvsrv-sim.state")" = "$second_port" ] || fail "the stand-in is not on $second_port"
expect_settings "run on another port" "$second_port"

# The user's own file, which the program reads once it exists, naming the earlier port: no program,
# the file named, and left as it was.
mkdir -p "$(dirname "$own")"
printf '[ParametriGenerali]\r\nOrvantoSocketPort=%s\r\nIDCurrUser=7\r\n' "$first_port" >"$own"
cp "$own" "$work/own.before"
if "$tree/scripts/run.sh" >"$work/run3.log" 2>&1; then
    cat "$work/run3.log"
    fail "the run went on although the user's Orvanto.ini names port $first_port"
fi
grep -qF "$own names port $first_port" "$work/run3.log" || { cat "$work/run3.log"; fail "the user's file is not named"; }
grep -qF "OrvantoSocketPort=$second_port" "$work/run3.log" || { cat "$work/run3.log"; fail "the port to write is not named"; }
cmp -s "$own" "$work/own.before" || fail "the user's Orvanto.ini was changed"
expect_settings "refused run" "$second_port"

# Changed as the message says, the run goes on.
printf '[ParametriGenerali]\r\nOrvantoSocketPort=%s\r\nIDCurrUser=7\r\n' "$second_port" >"$own"
"$tree/scripts/run.sh" >"$work/run4.log" 2>&1 || { cat "$work/run4.log"; fail "the run with the user's file on the right port failed"; }
echo "ok"
