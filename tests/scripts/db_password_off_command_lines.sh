#!/usr/bin/env bash
# scripts/db.sh start, with a relative ORV_DB_DIR as docs/building-and-testing.md writes it, must
# work and must never put the programs' account password on a command line (every local user can
# read those in /proc).
# mariadb is wrapped on PATH to record the arguments of every call.
set -euo pipefail
repo=$1
work=$(mktemp -d)
cleanup() {
    (cd "$work" && ORV_DB_DIR=db "$repo/scripts/db.sh" stop >/dev/null 2>&1) || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/bin"
real=$(command -v mariadb)
cat >"$work/bin/mariadb" <<WRAP
#!/bin/sh
printf '%s\n' "\$*" >>"$work/args"
exec "$real" "\$@"
WRAP
chmod +x "$work/bin/mariadb"

cd "$work"
PATH=$work/bin:$PATH ORV_DB_DIR=db "$repo/scripts/db.sh" start >/dev/null
eval "$(ORV_DB_DIR=db "$repo/scripts/db.sh" env)"
case "$ORV_DB_SOCKET" in
    "$work"/db/*) ;;
    *) echo "FAIL: the socket $ORV_DB_SOCKET is not under $work/db"; exit 1 ;;
esac
password=$(cat "$ORV_DB_PASSWORD_FILE")
[ -n "$password" ] || { echo "FAIL: no password written"; exit 1; }
[ -s "$work/args" ] || { echo "FAIL: db.sh did not call mariadb through PATH"; exit 1; }
if grep -qF -- "$password" "$work/args"; then
    echo "FAIL: the password appeared on a mariadb command line"
    exit 1
fi
# The account works with that password.
printf '[client]\npassword=%s\n' "$password" >"$work/client.cnf"
chmod 600 "$work/client.cnf"
"$real" --defaults-extra-file="$work/client.cnf" -S "$ORV_DB_SOCKET" -u"$ORV_DB_USER" -e 'SELECT 1' >/dev/null
echo "ok"
