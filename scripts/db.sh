#!/usr/bin/env bash
# A private MariaDB server for tests and local runs: data under var/db (or $ORV_DB_DIR), listening on
# 127.0.0.1 on a free port and on a socket in that folder. The programs' account gets a random
# password kept in a mode-0600 file.
#   scripts/db.sh start|stop|status|env
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${ORV_DB_DIR:-$repo/var/db}
# MariaDB resolves a relative folder against its own data folder: hand it an absolute one.
case "$dir" in /*) ;; *) dir=$PWD/$dir ;; esac
data=$dir/data
sock=$dir/mysqld.sock
pidfile=$dir/mysqld.pid
portfile=$dir/port
pwfile=$dir/password
log=$dir/error.log
user=${ORV_DB_ACCOUNT:-OrvantoUser}

running() {
    [ -f "$pidfile" ] || return 1
    local pid
    pid=$(cat "$pidfile" 2>/dev/null) || return 1
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

port_free() {
    ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

pick_port() {
    local p
    for _ in $(seq 1 50); do
        # Below the kernel's range for outgoing connections (32768 and up), whose ports a busy
        # machine holds without listening on them, so that the port is free to listen on.
        p=$((20000 + RANDOM % 12000))
        if port_free "$p"; then echo "$p"; return 0; fi
    done
    return 1
}

# SQL goes on standard input, never on the command line: it may carry the account's password, and
# every local user can read a process's arguments.
root_sql() {
    printf '%s\n' "$1" | mariadb --no-defaults -S "$sock" -uroot
}

start() {
    if running; then
        echo "db.sh: server already running (pid $(cat "$pidfile"), port $(cat "$portfile"))"
        return 0
    fi
    rm -f "$pidfile" "$sock"   # stale files of a server that is gone
    mkdir -p "$dir" "$dir/tmp"
    chmod 700 "$dir"
    local as_root=()
    [ "$(id -u)" -eq 0 ] && as_root=(--user=root)
    if [ ! -d "$data/mysql" ]; then
        # Its own temporary folder: installs running at once in the shared /tmp remove each
        # other's temporary tables and fail ("Unknown table 'mysql.tmp_user_sys'").
        mariadb-install-db --no-defaults "${as_root[@]}" --datadir="$data" --tmpdir="$dir/tmp" --skip-test-db \
            --auth-root-authentication-method=socket --auth-root-socket-user="$(id -un)" \
            >"$dir/install.log" 2>&1 || { tail -n 30 "$dir/install.log" >&2; exit 1; }
    fi
    for attempt in 1 2 3 4 5; do
        port=$(pick_port) || { echo "db.sh: no free port" >&2; exit 1; }
        : >"$log"
        # Tables live in the shared system tablespace, not in a file each: every test creates and
        # drops a database of 29 tables, which then touches no files of its own (eight tests at
        # once did that 2.5 times faster on a disk).
        mariadbd --no-defaults "${as_root[@]}" --datadir="$data" --socket="$sock" --pid-file="$pidfile" \
            --port="$port" --bind-address=127.0.0.1 --log-error="$log" --skip-name-resolve \
            --tmpdir="$dir/tmp" \
            --character-set-server=latin1 --collation-server=latin1_swedish_ci \
            --max-allowed-packet=64M --innodb-buffer-pool-size=256M --innodb-log-file-size=64M \
            --innodb-flush-log-at-trx-commit=2 --innodb-file-per-table=OFF --skip-log-bin \
            --max-connections=500 \
            >/dev/null 2>&1 &
        local spid=$!
        for _ in $(seq 1 120); do
            if mariadb-admin --no-defaults -S "$sock" -uroot ping >/dev/null 2>&1; then break; fi
            kill -0 "$spid" 2>/dev/null || break
            sleep 0.5
        done
        if mariadb-admin --no-defaults -S "$sock" -uroot ping >/dev/null 2>&1; then
            echo "$port" >"$portfile"
            break
        fi
        if grep -q "Address already in use\|Bind on TCP/IP port" "$log" && [ "$attempt" -lt 5 ]; then
            continue   # someone took the port meanwhile: try another
        fi
        echo "db.sh: the server did not start; end of its log:" >&2
        tail -n 30 "$log" >&2
        kill "$spid" 2>/dev/null || true
        exit 1
    done

    if [ ! -s "$pwfile" ]; then
        (umask 077; head -c 24 /dev/urandom | base64 | tr -d '/+=' >"$pwfile")
    fi
    chmod 600 "$pwfile"
    local pw
    pw=$(cat "$pwfile")
    local grants=""
    for host in localhost 127.0.0.1; do
        grants+="CREATE USER IF NOT EXISTS '$user'@'$host' IDENTIFIED BY '$pw';
ALTER USER '$user'@'$host' IDENTIFIED BY '$pw';
GRANT ALL PRIVILEGES ON \`Orvanto\`.* TO '$user'@'$host';
GRANT ALL PRIVILEGES ON \`orvtest\\_%\`.* TO '$user'@'$host';
GRANT RELOAD ON *.* TO '$user'@'$host';
"
    done
    root_sql "$grants FLUSH PRIVILEGES;"
    echo "db.sh: server running on 127.0.0.1:$port and $sock"
}

stop() {
    if ! running; then
        rm -f "$pidfile"
        echo "db.sh: no server running"
        return 0
    fi
    local pid
    pid=$(cat "$pidfile")
    kill "$pid"
    for _ in $(seq 1 120); do
        kill -0 "$pid" 2>/dev/null || { echo "db.sh: server stopped"; return 0; }
        sleep 0.5
    done
    kill -9 "$pid" 2>/dev/null || true
    echo "db.sh: server killed"
}

status() {
    if running; then
        echo "db.sh: running (pid $(cat "$pidfile"), 127.0.0.1:$(cat "$portfile"), $sock)"
    else
        echo "db.sh: not running"
        return 1
    fi
}

envvars() {
    running || { echo "db.sh: not running" >&2; exit 1; }
    echo "export ORV_DB_HOST=127.0.0.1"
    echo "export ORV_DB_PORT=$(cat "$portfile")"
    echo "export ORV_DB_SOCKET=$sock"
    echo "export ORV_DB_USER=$user"
    echo "export ORV_DB_PASSWORD_FILE=$pwfile"
}

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    status) status ;;
    env) envvars ;;
    *) echo "usage: scripts/db.sh start|stop|status|env" >&2; exit 2 ;;
esac
