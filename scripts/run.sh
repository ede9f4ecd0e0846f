#!/usr/bin/env bash
# Sets up and runs Orvanto on a private local database: packages, build, a private MariaDB under
# var/, the database "Orvanto" with the schema and demo data (first run only), the stand-in
# messaging server, then the main program (arguments go to it, e.g. "/mailurl:mailto:a@b.it").
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

start=$(date +%s)
# orv_ini_value: a key of an INI file as the programs read it (the maintainer scripts' own reader).
# shellcheck source=../packaging/common.sh
. "$repo/packaging/common.sh"
# Sets KEY in [SECTION] of FILE: the first KEY line of the section is replaced (or the key added at
# the section's end, or the section at the file's end); every other line stays as it is. The file
# is replaced whole, so that a program reading it meanwhile never sees it half written.
ini_set_value() { # file section key value
    awk -v s="$2" -v k="$3" -v v="$4" '
        function add() { printf "%s=%s\r\n", k, v; done = 1 }
        { line = $0; sub(/\r$/, "", line) }
        line ~ /^[ \t]*\[/ {
            if (inside && !done) add()
            name = line; sub(/^[ \t]*\[/, "", name); sub(/\].*$/, "", name)
            inside = !done && tolower(name) == tolower(s); seen = seen || inside
            print; next
        }
        inside && !done && index(line, "=") > 0 {
            name = substr(line, 1, index(line, "=") - 1); gsub(/^[ \t]+|[ \t]+$/, "", name)
            if (tolower(name) == tolower(k)) { add(); next }
        }
        { print }
        END {
            if (done) exit
            if (!seen) printf "[%s]\r\n", s
            add()
        }' "$1" >"$1.new"
    mv -f "$1.new" "$1"
}
scripts/deps.sh
# The programs and the stand-in server only; scripts/test.sh builds the rest into the same folder.
scripts/build.sh orv_programs

export ORV_DB_DIR=${ORV_DB_DIR:-$repo/var/db}
scripts/db.sh start
eval "$(scripts/db.sh env)"

if ! mariadb --no-defaults -S "$ORV_DB_SOCKET" -uroot -e 'USE Orvanto' 2>/dev/null; then
    mariadb --no-defaults -S "$ORV_DB_SOCKET" -uroot -e 'CREATE DATABASE Orvanto CHARACTER SET latin1'
    mariadb --no-defaults -S "$ORV_DB_SOCKET" -uroot Orvanto <sql/schema.sql
    mariadb --no-defaults -S "$ORV_DB_SOCKET" -uroot Orvanto <sql/demo.sql
    echo "run.sh: database Orvanto created with the demo office"
fi

# Machine settings of this local installation: the programs read the database account from here.
export ORVANTO_ETC=$repo/var/etc
# The user's settings folder as the programs find it (relative values do not count).
case "${XDG_CONFIG_HOME:-}" in
    /*) user_config=$XDG_CONFIG_HOME ;;
    *) case "${HOME:-}" in
           /*) user_config=$HOME/.config ;;
           *) user_config=$(getent passwd "$(id -u)" | cut -d: -f6)/.config ;;
       esac ;;
esac
mkdir -p "$ORVANTO_ETC"
chmod 700 "$ORVANTO_ETC"
# The file holds the password: private before the password is written. It is replaced whole, so that
# a program of an earlier run reading it meanwhile never sees it half written.
(
    umask 077
    printf '[Database]\r\nUser=%s\r\nPassword=%s\r\nPort=%s\r\nSocket=%s\r\n' \
        "$ORV_DB_USER" "$(cat "$ORV_DB_PASSWORD_FILE")" "$ORV_DB_PORT" "$ORV_DB_SOCKET" >"$ORVANTO_ETC/machine.ini.new"
)
mv -f "$ORVANTO_ETC/machine.ini.new" "$ORVANTO_ETC/machine.ini"

# The stand-in messaging server (port $ORV_SRV_PORT, default 47110) on the same database. It keeps
# running after this script, like the database. A later run (a start request for the running
# program) finds it and reuses it: replacing it would cut the running program off its server.
default_srvport=47110   # the program's own, when its settings name none
srvport=${ORV_SRV_PORT:-$default_srvport}
srvpid=$repo/var/orvsrv-sim.pid
srvstate=$repo/var/orvsrv-sim.state   # "<port> <database port>" of the running stand-in
srvlog=$repo/var/orvsrv-sim.log
mkdir -p "$repo/var"
running_pid=
if [ -f "$srvpid" ] && [ "$(cat "/proc/$(cat "$srvpid")/comm" 2>/dev/null)" = orvsrv-sim ]; then
    running_pid=$(cat "$srvpid")
fi
running_port=$srvport
running_dbport=$ORV_DB_PORT
[ -z "$running_pid" ] || [ ! -f "$srvstate" ] || read -r running_port running_dbport _ <"$srvstate" || true
if [ -n "$running_pid" ] && [ "$running_dbport" != "$ORV_DB_PORT" ]; then
    # Started by another run on a database that has since been stopped: that run's to end.
    echo "run.sh: the stand-in messaging server of an earlier run (pid $running_pid) works on a database" \
        "that was stopped; end it with kill $running_pid, then run again" >&2
    exit 1
elif [ -n "$running_pid" ]; then
    [ "$running_port" = "$srvport" ] \
        || echo "run.sh: the stand-in messaging server already runs on port $running_port: that one is used"
    srvport=$running_port
    echo "run.sh: reusing the running stand-in messaging server (pid $running_pid)"
fi

# Once the program has saved a setting, it reads the user's own Orvanto.ini and no longer the
# installation's copy in var/etc. That file is the user's (shared by every checkout and an installed
# Orvanto, changed in the program's options): it is not rewritten here. When it names another port
# the program could not reach the stand-in, so the run stops here and says which file to change.
user_ini=$user_config/Brennix\ Software/Orvanto/Orvanto.ini
user_port=$(orv_ini_value "$user_ini" ParametriGenerali OrvantoSocketPort "$default_srvport")
if [ -f "$user_ini" ] && [ "$user_port" != "$srvport" ]; then
    other="run with ORV_SRV_PORT=$user_port"
    [ -z "$running_pid" ] || other="end the running one with kill $running_pid and $other"
    echo "run.sh: $user_ini names port $user_port (OrvantoSocketPort in [ParametriGenerali]), but the" \
        "stand-in messaging server of this run listens on $srvport: write OrvantoSocketPort=$srvport there," \
        "or $other" >&2
    exit 1
fi

if [ -z "$running_pid" ]; then
    # Its commands come through the pipe var/orvsrv-sim.in (echo 'push REFRESH 0 2 Avviso' >var/orvsrv-sim.in);
    # opened for reading and writing, so that it never sees an end between two writers.
    srvin=$repo/var/orvsrv-sim.in
    [ -p "$srvin" ] || { rm -f "$srvin"; mkfifo -m 600 "$srvin"; }
    "${ORV_BUILD_DIR:-$repo/build}/tools/orvsrv-sim/orvsrv-sim" --port "$srvport" --db-name Orvanto \
        <>"$srvin" >"$srvlog" 2>&1 &
    echo $! >"$srvpid"
    for _ in $(seq 600); do
        grep -q listening "$srvlog" && break
        kill -0 "$(cat "$srvpid")" 2>/dev/null || break
        sleep 0.1
    done
    grep -q listening "$srvlog" || { cat "$srvlog"; exit 1; }
    echo "$srvport $ORV_DB_PORT" >"$srvstate"
fi

# The installation's copy of the per-user settings: where the database and the messaging server
# are. Written whole when missing; afterwards only its port follows the stand-in in use, and every
# other line stays as the user left it. Replaced whole, as machine.ini is.
if [ ! -f "$ORVANTO_ETC/Orvanto.ini" ]; then
    printf '[ParametriGenerali]\r\nServerAddr=127.0.0.1\r\nOrvantoSocketPort=%s\r\nOrvantoNomeDB=Orvanto\r\n' \
        "$srvport" >"$ORVANTO_ETC/Orvanto.ini"
elif [ "$(orv_ini_value "$ORVANTO_ETC/Orvanto.ini" ParametriGenerali OrvantoSocketPort "$default_srvport")" != "$srvport" ]; then
    ini_set_value "$ORVANTO_ETC/Orvanto.ini" ParametriGenerali OrvantoSocketPort "$srvport"
    echo "run.sh: var/etc/Orvanto.ini now names port $srvport (OrvantoSocketPort)"
fi

echo "run.sh: the database Orvanto is ready on 127.0.0.1:$ORV_DB_PORT ($ORV_DB_SOCKET)."
echo "run.sh: the stand-in messaging server listens on 127.0.0.1:$srvport (log var/orvsrv-sim.log)."
echo "run.sh: push to the clients with: echo 'push FETCHPROGRESS 1 -1 Ricezione in corso' >var/orvsrv-sim.in"
echo "run.sh: log in as Amministratore, Mario Rossi or Giulia Bianchi (empty passwords)."
echo "run.sh: afterwards stop the database with scripts/db.sh stop and the stand-in with kill \$(cat var/orvsrv-sim.pid)"
echo "run.sh: ready in $(($(date +%s) - start)) s"
# Chromium, behind the HTML control, refuses to run as root with its sandbox: a local run as root
# (a container, a CI machine) goes without it; a user's run keeps it.
if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "${ORV_BUILD_DIR:-$repo/build}/apps/Orvanto/Orvanto" "$@"
